// Qt WebEngine's Chromium frees some of its objects with another size than AddressSanitizer saw
// them allocated with (an allocator convention of the library), which the sanitizer reports as
// new-delete-type-mismatch inside the library. A test program that starts WebEngine includes
// this in exactly one of its files: it switches off that one check and keeps every other.
#pragma once

extern "C" __attribute__((used)) const char* __asan_default_options() {
  return "new_delete_type_mismatch=0";
}
