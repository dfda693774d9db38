// Creation step 2: the default main configuration morvane.dat and the conference
// names confname.dat.
#pragma once

#include <string>

#include "setup/install_state.h"
#include "setup/system_records.h"

namespace morvane::setup {

// Refuses (HostSetupError naming the setting, never its value) a password setting
// that the board cannot use: more than 20 characters, or one outside printable ASCII.
void CheckPasswordSettings();

// The default passwords: the state's own when set, else the settings
// MORVANE_SYSOP_PASSWORD and MORVANE_SYSTEM_PASSWORD with their letters upper-cased,
// else "TRELM" and "QUARN".
std::string SysopPassword(const InstallState& state);
std::string SystemPassword(const InstallState& state);

// Fills state.mainConfig with the defaults, the stored directory table and the date of
// the run (MM/DD/YY).
void FillMainConfig(InstallState& state, const std::string& today);
// Fills and writes morvane.dat, then confname.dat, into the current directory.
void WriteMainConfigFiles(InstallState& state);

ConferenceNamesRecord DefaultConferenceNames();

}  // namespace morvane::setup
