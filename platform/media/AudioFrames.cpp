/*
 * Reads the headers of MPEG audio and AC-3 frames and works out frame size, sample count, sample
 * rate and channels from tables. Both parsers refuse reserved codes before using them as table
 * indexes and write *info only on success. They look at the header alone, so the size they report
 * can exceed the bytes passed in. FrameTicks turns a parsed result into a duration at 90 kHz.
 */
#include "platform/media/AudioFrames.h"

namespace platform::media {

namespace {

// kbit/s by [MPEG-1 ? 0 : 1][layer - 1][index]; index 0 (free format) and 15 are refused.
constexpr int16_t kBitRates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};
constexpr int32_t kMpegRates[3] = {44100, 48000, 32000};

// 16-bit words per AC-3 frame by [sample rate code][frame size code / 2].
constexpr int16_t kAc3Words[3][19] = {
    {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1152,
     1280},
    {69, 87, 104, 121, 139, 174, 208, 243, 278, 348, 417, 487, 557, 696, 835, 975, 1114, 1253,
     1393},
    {96, 120, 144, 168, 192, 240, 288, 336, 384, 480, 576, 672, 768, 960, 1152, 1344, 1536, 1728,
     1920}};
constexpr int32_t kAc3Rates[3] = {48000, 44100, 32000};
// Indexed by the top three bits of the seventh byte. The low-frequency channel is not counted, so
// a 5.1 stream gives 5.
constexpr int8_t kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

}  // namespace

bool ParseMpegAudioFrame(const uint8_t* data, size_t size, AudioFrameInfo* info) {
  if (size < 4 || data[0] != 0xFF || (data[1] & 0xE0) != 0xE0) return false;
  int version = data[1] >> 3 & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  // The layer bits count backwards: 3 is layer 1 and 1 is layer 3. The reserved 0 becomes 4 and is
  // refused below.
  int layer = 4 - (data[1] >> 1 & 3);
  int rateIndex = data[2] >> 4, sampleIndex = data[2] >> 2 & 3, padding = data[2] >> 1 & 1;
  if (version == 1 || layer == 4 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
    return false;
  const bool mpeg1 = version == 3;
  int32_t bitRate = kBitRates[mpeg1 ? 0 : 1][layer - 1][rateIndex] * 1000;
  // The table holds MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them: 44100 becomes
  // 22050 or 11025.
  int32_t sampleRate = kMpegRates[sampleIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  AudioFrameInfo i;
  i.layer = layer;
  i.sampleRate = sampleRate;
  i.channels = (data[3] >> 6) == 3 ? 1 : 2;
  if (layer == 1) {
    i.samples = 384;
    // Layer 1 counts in slots of four bytes, so the division is cut to whole slots before the
    // multiplication: 384 kbit/s at 44100 Hz gives 104 slots, 416 bytes.
    i.size = size_t((12 * bitRate / sampleRate + padding) * 4);
  } else {
    i.samples = layer == 3 && !mpeg1 ? 576 : 1152;
    // For layer 3 of MPEG-1 at 128 kbit/s and 44100 Hz, 144 * 128000 / 44100 gives 417 bytes, or
    // 418 with padding.
    i.size = size_t(i.samples / 8 * bitRate / sampleRate + padding);
  }
  *info = i;
  return true;
}

bool ParseAc3Frame(const uint8_t* data, size_t size, AudioFrameInfo* info) {
  if (size < 7 || data[0] != 0x0B || data[1] != 0x77) return false;
  int rateCode = data[4] >> 6, sizeCode = data[4] & 0x3F;
  int bsid = data[5] >> 3;
  // Size codes come in pairs per table entry, so 37 is the last one that fits the 19 entries.
  if (rateCode == 3 || sizeCode > 37 || bsid > 10) return false;  // E-AC-3 is not AC-3
  AudioFrameInfo i;
  i.sampleRate = kAc3Rates[rateCode];
  i.samples = 1536;
  i.size = size_t(kAc3Words[rateCode][sizeCode / 2]) * 2;
  // Size code 28 gives 835 words, 1670 bytes, and code 29 gives 1672.
  if (rateCode == 1) i.size += size_t(sizeCode & 1) * 2;  // 44.1 kHz alternates a word
  i.channels = kAc3Channels[data[6] >> 5];
  *info = i;
  return true;
}

int64_t FrameTicks(const AudioFrameInfo& info) {
  // Rounds down: 1152 samples at 44100 Hz give 2351 ticks, so adding up many frames drifts
  // slightly. An unset sample rate gives 0 rather than a division by zero.
  return info.sampleRate ? int64_t(info.samples) * 90000 / info.sampleRate : 0;
}

}  // namespace platform::media
