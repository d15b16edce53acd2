// Where the host application keeps its advanced output setups inside a Documents folder, and the
// variable through which our host and tests point a module at another Documents folder. Apart
// from the wire format: the slice watcher and our host share these names, no FFGL call does.
#pragma once

namespace ffgl {

// The one thing our host and tests still pass through the environment: when set and not
// empty, the only Documents folder a module reads the host application's setups from. It
// changes where a module looks, never how its frames move.
constexpr const char* kDocumentsVariable = "TMZ_DOCUMENTS";
// The host application's folders inside a Documents folder, and inside each the live setup
// file and the folder of saved setups ('/' between parts).
constexpr const char* kHostAppFolders[] = {"Resolume Arena", "Resolume Avenue"};
constexpr const char* kLiveSetupFile = "Preferences/AdvancedOutput.xml";
constexpr const char* kSetupPresetsFolder = "Presets/Advanced Output";

}  // namespace ffgl
