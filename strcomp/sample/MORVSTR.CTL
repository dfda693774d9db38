; MORVSTR.CTL - a few of the board's prompts, for a first try of MVSTR.
;
; A line that starts with an asterisk names a prompt: *keyword*. The line
; right below it is the prompt's text, exactly as callers will see it.
; Every other line, like this one, is a comment. Keywords are written in
; small letters. MVSTR does not read the old STRING.DAT: a prompt that no
; control file of the same run names is left empty. To change a few
; prompts and keep the rest, export first (MVSTR /EXPORT 10) and edit that.
; The table a compile replaces is kept beside it as STRING.BAK.

*pause*
[Press a key to go on]

*wait*
One moment, please...

*badpw*
That password is not right.

*mailwaiting*
There is mail waiting for you.

*logwelcome*
Welcome back to the board!

; The echo character shows in place of each letter of a password.
*echoc*
*

*dltime*
Time to get
