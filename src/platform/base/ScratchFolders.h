#pragma once
#include <filesystem>

namespace citydrive::scratch {

// Folders a run makes for itself and removes when it ends (a fresh device
// folder, a throwaway backend's database). A run stopped by SIGTERM or
// SIGINT never reaches that end; the folders tracked here are removed then.

// Tracks `folder` until Forget(folder).
void Track(const std::filesystem::path& folder);
void Forget(const std::filesystem::path& folder);

// From now on SIGTERM and SIGINT remove the tracked folders and then end the
// process as the signal would have. Call it first in main, before any thread
// starts: the signals are blocked in this thread and the ones it starts, and
// taken by a thread of its own.
void RemoveOnStopSignals();

}  // namespace citydrive::scratch
