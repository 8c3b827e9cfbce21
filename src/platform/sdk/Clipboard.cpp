/*
 * Keeps the last text put on the clipboard in one process-wide string, which the static reset
 * empties again.
 */
#include "platform/sdk/Clipboard.h"

#include "platform/engine/StaticReset.h"

namespace citydrive {

namespace {
std::string clipboardText;
const StaticReset resetClipboard{[] { clipboardText.clear(); }};
}  // namespace

void Clipboard::SetText(const std::string& text) { clipboardText = text; }
const std::string& Clipboard::text() { return clipboardText; }

}  // namespace citydrive
