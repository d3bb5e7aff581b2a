// The start-up checks: whether the program's own components and the decoders of the chosen
// families are registered (the classes root answers for each class id, see
// graph/FilterRegistration.h), and whether the media framework's version is at least 9.
// Each returns 1 (present) or 0.
#pragma once

#include "platform/core/Types.h"

// The class id without braces. 1 when "CLSID\{id}\InprocServer32" names a file that exists.
BOOL CheckFilterRegistered(const char* classId);

BOOL CheckDecoderInterVideo();
BOOL CheckDecoderCyberLinkOem();
BOOL CheckDecoderCyberLinkPDVD7();
BOOL CheckH264DecoderOem();
BOOL CheckH264DecoderGeneral();
// By "TypeDecoder": 2 the maker's build, else P-DVD7.
BOOL CheckDecoderByType();
// By "TypeH.264Decoder": 2 the maker's build, else the general one.
BOOL CheckH264DecoderByType();
// The section filter and the splitter, file writer, multiplexer and teletext filter; a missing
// PSI parser is only traced.
BOOL CheckOwnFilters();
// The machine's "Software\Microsoft\DirectX" "Version": characters 3 to 7 as a number, stored
// in `version` when the value is longer than 6 characters; 1 when that number is at least 9.
BOOL CheckDirectXVersion(double& version);

class QWidget;
// When the settings store was found damaged and set aside (by this or another program of the
// root), tells the user once, in a box that does not hold up the start, where the damaged file
// was kept; the settings start from their defaults.
void TellDamagedSettingsStore(QWidget* parent);
