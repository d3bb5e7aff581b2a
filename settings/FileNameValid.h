// File names made from outside text: service and event names of the broadcast, titles of
// jobs, station names. The result is one file name that stays inside the folder it is put in.
#pragma once

#include <cstddef>
#include <string>

// The longest name MakeFileNameValid leaves, in bytes: room is left within the system's 255
// for the time stamp, a "_<n>" of a unique name, the extension and the ".info" side file.
inline constexpr size_t kMaxValidFileName = 180;

// Changes the text in place into a file name: each of * / \ : ? " < > | ! ' ; becomes "_", and
// so does every control character, every byte that is not part of valid UTF-8 and every
// leading "." (so neither "." nor ".." nor a hidden file can come out); the text is cut to
// kMaxValidFileName bytes at a character boundary. An empty text stays empty.
void MakeFileNameValid(std::string& text);
