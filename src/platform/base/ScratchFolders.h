#pragma once
#include <filesystem>

namespace citydrive::scratch {

// Folders a run makes for itself and removes when it ends (a fresh device
// folder, a throwaway backend's database). A run stopped by SIGTERM or
// SIGINT never reaches that end; the folders tracked here are removed then.

// Makes a folder from a mkdtemp pattern ("...XXXXXX", made 0700) and
// tracks it until Forget(folder), in one step: a stop signal finds either
// no folder or a tracked one. Empty when the folder cannot be made.
std::filesystem::path MakeTracked(const std::filesystem::path& pattern);
void Forget(const std::filesystem::path& folder);

// From now on SIGTERM and SIGINT remove the tracked folders and then end the
// process as the signal would have. Call it first in main, before any thread
// starts: the signals are blocked in this thread and the ones it starts, and
// taken by a thread of its own.
void RemoveOnStopSignals();

}  // namespace citydrive::scratch
