// The script the teletext window injects into every page it loads. The pages link no style
// sheet: the script declares the GRAVIK fonts (from the folder given), sizes the page to fill
// the window with whole pixels per row, and makes flashing text flash.
#pragma once

#include <string>

// fontFolder: the folder of GRAVIK.TTF and its siblings.
std::string TeletextPageScript(const std::string& fontFolder);
