// The small option helpers, the country table, the record profiles with the encoder keys they
// fill, and what the renderer, decoder and encoder codes mean on Linux.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <climits>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "foundation/system/Registry.h"
#include "foundation/system/SystemInfo.h"
#include "settings/BDASettings.h"
#include "settings/CountryTable.h"
#include "settings/MediaElementChoice.h"
#include "settings/ScreenSize.h"
#include "tests/settings/SettingsFixture.h"

namespace {

using settings_test::kProduct;
using settings_test::SettingsTest;
using testing_support::TraceCapture;

// Checks the parts of CBDASettings that turn stored option codes into usable values, mostly with
// tables of input and expected output. Range helpers correct bad input, and some of them trace it;
// the country lookup falls back to a default row. Record profiles flow in two steps:
// InitRecordResolution fills the encoder values, then SaveEncoderSettings writes them to the
// registry. The tests that touch the registry use the SettingsTest fixture, the others a plain
// settings object. The last test covers the free functions that map renderer, decoder and encoder
// codes to GStreamer elements.
TEST(SettingsOptions, FontSizeStepsGiveItemHeightAndPointSize) {
  // From step 0 to 4 the height grows by 4 from 13 and the size by 24 from 72. The steps 5 and -1
  // are outside and get the values of step 2.
  const struct {
    int step;
    int height, points;
  } cases[] = {{0, 13, 72}, {1, 17, 96}, {2, 21, 120}, {3, 25, 144},
               {4, 29, 168}, {5, 21, 120}, {-1, 21, 120}};
  for (const auto& c : cases) {
    // A new object per row keeps a value left by the previous step from satisfying the check.
    CBDASettings s;
    s.FontSize = c.step;
    s.SetFontSize();
    EXPECT_EQ(s.m_wTreeItemHeight, c.height) << c.step;
    EXPECT_EQ(s.m_wTreeFontSize, c.points) << c.step;
    EXPECT_EQ(s.m_wInfoFontSize, c.points) << c.step;
  }
}

TEST(SettingsOptions, OsdTimeAndOpacityAreKeptInRange) {
  CBDASettings s;
  // A choice outside 1 to 3 is not clamped to the nearest one but turned into 0: choice 4 stores 0
  // and gives 0 seconds, not 10.
  const struct {
    int choice, stored, seconds;
  } times[] = {{1, 1, 3}, {2, 2, 6}, {3, 3, 10}, {4, 0, 0}, {0, 0, 0}, {-3, 0, 0}};
  for (const auto& c : times) {
    EXPECT_EQ(s.SetTimeOSD(c.choice), c.seconds) << c.choice;
    EXPECT_EQ(s.TimeOSD, c.stored) << c.choice;
  }
  // Opacity, unlike the time, is clamped, here to 25 and 100 percent. The answer is computed from
  // the clamped value, so 10 percent gives 0.25 and not 0.10.
  const struct {
    int percent, stored;
    double opacity;
  } alphas[] = {{10, 25, 0.25}, {150, 100, 1.0}, {85, 85, 0.85}, {INT_MIN, 25, 0.25}};
  for (const auto& c : alphas) {
    EXPECT_DOUBLE_EQ(s.SetAlphaOSD(c.percent), c.opacity) << c.percent;
    EXPECT_EQ(s.AlphaOSD, c.stored) << c.percent;
  }
}

TEST(SettingsOptions, AudioChannelsAndNetworkReceptionType) {
  CBDASettings s;
  for (int n : {1, 6, 7, 8}) EXPECT_EQ(s.SetAudioChannels(n), n);
  // Counts between the accepted ones, such as 2 and 5, are refused like those outside, and fall
  // back to 1 with a trace line.
  for (int n : {0, 2, 5, 9}) {
    TraceCapture trace(1);
    EXPECT_EQ(s.SetAudioChannels(n), 1) << n;
    EXPECT_EQ(s.AudioChannels, 1);
    EXPECT_TRUE(trace.Contains("Error: Illegal AudioChannel!"));
  }
  s.ServerIP = "10.0.0.1";
  s.NetcardIP = "10.0.0.2";
  // The order of the three types matters. Type 1 receives on the network card's address, and 7
  // becomes type 2, which keeps it. Type 0 switches to the server's address and also resets
  // NetcardIP, so it has to come last.
  EXPECT_EQ(s.SetTypeLAN(1), 1);
  EXPECT_EQ(s.ReceiveIP, "10.0.0.2");
  EXPECT_EQ(s.SetTypeLAN(7), 2);
  EXPECT_EQ(s.ReceiveIP, "10.0.0.2");
  EXPECT_EQ(s.SetTypeLAN(0), 0);
  EXPECT_EQ(s.ReceiveIP, "10.0.0.1");
  EXPECT_EQ(s.NetcardIP, "0.0.0.0");
}

TEST(SettingsOptions, TheCountryTableAnswersEveryIndexAndFallsBackToGermany) {
  EXPECT_EQ(CBDASettings::GetCountryCount(), 241);
  // The index is a position in the table, not the dialling code: index 129 is Germany with code
  // 49. The first and last positions, 0 and 240, are included.
  const struct {
    int index;
    int code, standard;
    const char* name;
  } rows[] = {
      {0, 1, VIDEO_STANDARD_NTSC_M, "USA"},
      {88, 33, VIDEO_STANDARD_SECAM_L, "France"},
      {115, 389, VIDEO_STANDARD_PAL_B, "F.Y.R.O.M. (Former Yugoslav Republic of Macedonia)"},
      {129, 49, VIDEO_STANDARD_PAL_B, "Germany"},
      {145, 55, VIDEO_STANDARD_PAL_M, "Brazil"},
      {201, 81, VIDEO_STANDARD_NTSC_M_J, "Japan"},
      {240, 995, VIDEO_STANDARD_SECAM_D, "Georgia"},
  };
  for (const auto& r : rows) {
    CountryParam row;
    EXPECT_TRUE(CBDASettings::GetCountryParam(r.index, row));
    EXPECT_EQ(row.nCountryCode, r.code) << r.index;
    EXPECT_EQ(row.nVideoStandard, r.standard) << r.index;
    EXPECT_STREQ(row.szName, r.name);
  }
  // With 241 rows, 241 is the first index past the end. The call returns false but still fills the
  // row, so a caller that ignores the result gets Germany.
  for (int invalid : {241, -1, INT_MIN}) {
    CountryParam row;
    TraceCapture trace(1);
    EXPECT_FALSE(CBDASettings::GetCountryParam(invalid, row));
    EXPECT_STREQ(row.szName, "Germany");
    EXPECT_EQ(row.nCountryCode, 49);
    EXPECT_TRUE(trace.Contains("Error: Illegal country index! Take default Germany."));
  }
  // Index 201 is Japan, whose NTSC_M_J counts as NTSC too. Index 300 is illegal and answers false,
  // in line with the PAL default row.
  EXPECT_TRUE(CBDASettings::IsNTSCCountry(201));
  EXPECT_FALSE(CBDASettings::IsNTSCCountry(205));
  EXPECT_FALSE(CBDASettings::IsNTSCCountry(300));
  // Every row is complete and every standard one of the known ones.
  const std::set<int> known = {0x1, 0x2, 0x10, 0x20, 0x100, 0x200, 0x400, 0x1000, 0x2000,
                               0x4000, 0x10000, 0x40000};
  for (int i = 0; i < 241; ++i) {
    CountryParam row;
    CBDASettings::GetCountryParam(i, row);
    EXPECT_GT(std::strlen(row.szName), 2u) << i;
    EXPECT_GT(row.nCountryCode, 0) << i;
    EXPECT_EQ(known.count(row.nVideoStandard), 1u) << i;
  }
}

TEST(SettingsOptions, RectanglesAreMovedAndShrunkIntoTheScreen) {
  // A rectangle keeps its size if it fits and is only moved: 700 to 900 on a screen 800 wide
  // shifts by 100 to 600 to 800. The 1000 wide one is cut to 800. In the INT_MIN to INT_MAX row
  // the width does not fit into an int, so a plain int subtraction would overflow.
  const struct {
    WindowRect in, out;
  } cases[] = {
      {{0, 0, 1000, 720}, {0, 0, 800, 600}},         // wider and taller than the screen
      {{-50, 10, 350, 310}, {0, 10, 400, 310}},      // negative left moves right
      {{700, 500, 900, 700}, {600, 400, 800, 600}},  // beyond the right and bottom edges
      {{100, 100, 300, 300}, {100, 100, 300, 300}},  // inside
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 800, 600}},
      {{INT_MAX - 5, 0, INT_MAX, 10}, {795, 0, 800, 10}},
  };
  for (const auto& c : cases) {
    // ClampRect changes its argument in place, so it works on a copy of the table row.
    WindowRect r = c.in;
    CBDASettings::ClampRect(r, 800, 600);
    EXPECT_TRUE(r.left == c.out.left && r.top == c.out.top && r.right == c.out.right &&
                r.bottom == c.out.bottom)
        << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

class SettingsOnScreen : public SettingsTest {};

TEST_F(SettingsOnScreen, StoredWindowsAreClampedToTheScreenButNotTheJobList) {
  int argc = 1;
  char name[] = "settings_tests";
  char* argv[] = {name, nullptr};
  // The screen size comes from Qt, so the application must exist before it is asked for and while
  // Load clamps.
  QGuiApplication app(argc, argv);
  int width = 0, height = 0;
  ASSERT_TRUE(GetPrimaryScreenSize(width, height));
  const std::string win = settings_test::ReceiverKey(".Default", "Settings\\Win");
  CRegistry registry;
  // The registry values must be in place before Load. Left 30 with a width 100 above the screen's
  // cannot fit, so the window ends as 0 to width.
  registry.WriteDWORD(win, "MainX", 30);
  registry.WriteDWORD(win, "MainW", DWORD(width + 100));
  // The negative position is stored as a wrapped DWORD and must come back signed. From -40 with
  // width 200 the window moves to 0 to 200.
  registry.WriteDWORD(win, "DockX", DWORD(-40));
  registry.WriteDWORD(win, "DockW", 200);
  registry.WriteDWORD(win, "TaskSummaryX", DWORD(-40));
  CBDASettings s;
  ASSERT_TRUE(s.Load(&m_app));
  EXPECT_EQ(s.MainRect.left, 0);
  EXPECT_EQ(s.MainRect.right, width);
  EXPECT_EQ(s.DockRect.left, 0);
  EXPECT_EQ(s.DockRect.right, 200);
  // The same -40 stays as stored here, because this rectangle is not clamped.
  EXPECT_EQ(s.TaskSummaryRect.left, -40);
}

TEST(SettingsOptions, ValidationKeepsCurrentInputsAndNetworkProvider) {
  CBDASettings s;
  s.TunerInput = 1;
  s.VideoInput = 2;
  s.UseMSNetworkProvider = 0;
  s.ValidateSettings();
  EXPECT_EQ(s.m_nTunerInputCurrent, 1);
  EXPECT_EQ(s.m_nVideoInputCurrent, 2);
  // The value 0 is replaced according to the processor, so the expected number depends on the
  // machine running the test. A stored 2 is kept on either kind.
  EXPECT_EQ(s.UseMSNetworkProvider, Is64BitProcessor() ? 1 : 2);
  s.UseMSNetworkProvider = 2;
  s.ValidateSettings();
  EXPECT_EQ(s.UseMSNetworkProvider, 2);
}

TEST(SettingsOptions, RecordProfilesFollowTheEncoder) {
  // Profiles 0 to 3 each have their own picture size. The unknown profiles 7 and -1 get the same
  // values as 3, and only they are traced.
  const struct {
    int encoder, profile;
    int width, height, sampling, packSize, bitRate;
    bool traced;
  } cases[] = {
      {1, 2, 720, 288, 48000, 2048, 3000, false},
      {2, 1, 640, 480, 48000, 2048, 4000, false},
      {1, 0, 720, 576, 48000, 2048, 6400, false},
      {2, 3, 352, 288, 44100, 2324, 2200, false},
      {1, 7, 352, 288, 44100, 2324, 2200, true},
      {0, -1, 352, 288, 44100, 2324, 2200, true},
  };
  for (const auto& c : cases) {
    CBDASettings s;
    s.TypeEncoder = c.encoder;
    s.RecordProfile = c.profile;
    TraceCapture trace(1);
    s.InitRecordResolution();
    // Adds encoder and profile, such as "2/3", to a failure message, since the checks below do not
    // name the row.
    SCOPED_TRACE(std::to_string(c.encoder) + "/" + std::to_string(c.profile));
    EXPECT_EQ(s.VideoWidth, c.width);
    EXPECT_EQ(s.VideoHeight, c.height);
    // The size is kept twice, in the Video values and in the m_nRecord members, and the two must
    // agree.
    EXPECT_EQ(s.m_nRecordWidth, c.width);
    EXPECT_EQ(s.m_nRecordHeight, c.height);
    EXPECT_EQ(s.MPEGAudioSamplingFreq, c.sampling);
    EXPECT_EQ(s.MuxPackSize, c.packSize);
    EXPECT_EQ(s.VideoBitRate, c.bitRate);
    EXPECT_EQ(s.VideoGOPSize, 12);
    EXPECT_EQ(s.MuxAddPadPacket, 0);
    EXPECT_EQ(trace.Contains("Unknow Capture Resolution!"), c.traced);
  }
}

class SettingsEncoderKeys : public SettingsTest {
 protected:
  // Removes both key trees under both roots, so that values written by an earlier test are not
  // counted. The base SetUp comes first, before the registry is touched.
  void SetUp() override {
    SettingsTest::SetUp();
    for (auto root : {platform::RegRoot::CurrentUser, platform::RegRoot::LocalMachine})
      for (const char* key : {"SOFTWARE\\IviSDK4Korvalen", "SOFTWARE\\InterVideo"})
        platform::DeleteKeyTree(root, key);
  }

  // A key that cannot be opened counts as 0 values, so a missing key shows up as a wrong count.
  // Only values directly in the key are counted, not those in subkeys.
  static int CountValues(platform::RegRoot root, const std::string& key) {
    platform::RegKey k;
    if (platform::RegKey::Open(root, key, k) != platform::REG_OK) return 0;
    platform::RegKeyInfo info;
    k.QueryInfo(info);
    return static_cast<int>(info.values);
  }
};

TEST_F(SettingsEncoderKeys, OnlyTheInterVideoEncoderGetsItsKeys) {
  const char* sets[] = {"SOFTWARE\\IviSDK4Korvalen\\Common", "SOFTWARE\\InterVideo\\Common"};
  // Encoder types 0 and 1 must leave the current user's keys absent. This runs before type 2
  // writes them, since the later keys would make the check fail.
  for (int encoder : {0, 1}) {
    CBDASettings s;
    s.TypeEncoder = encoder;
    s.SaveEncoderSettings();
    for (const char* set : sets)
      EXPECT_FALSE(CRegistry().KeyExists(RegRoot::CurrentUser, set)) << encoder;
  }

  CBDASettings s;
  s.TypeEncoder = 2;
  s.RecordProfile = 3;
  // Has to run before saving: it puts the numbers of profile 3 into the members that are then
  // written and read back below.
  s.InitRecordResolution();
  s.SaveEncoderSettings();
  int total = 0;
  for (auto root : {platform::RegRoot::CurrentUser, platform::RegRoot::LocalMachine}) {
    for (const char* set : sets) {
      const std::string base = set;
      const int audio = CountValues(root, base + "\\Audio");
      const int mux = CountValues(root, base + "\\Mux");
      const int video = CountValues(root, base + "\\Video");
      EXPECT_EQ(audio, 9) << set;
      EXPECT_EQ(mux, 7) << set;
      EXPECT_EQ(video, 17) << set;
      total += audio + mux + video;
      // Answers 0 if the key or value is missing. The expected numbers are nonzero, so a missing
      // value fails the comparison.
      const auto read = [&](const std::string& key, const char* name) {
        DWORD value = 0;
        platform::RegKey k;
        DWORD type = 0, size = sizeof value;
        if (platform::RegKey::Open(root, key, k) == platform::REG_OK)
          k.QueryValue(name, &type, &value, &size);
        return value;
      };
      EXPECT_EQ(read(base + "\\Video", "VideoWidth"), 352u) << set;
      EXPECT_EQ(read(base + "\\Video", "VideoHeight"), 288u) << set;
      EXPECT_EQ(read(base + "\\Audio", "MPEGAudioSamplingFreq"), 44100u) << set;
      EXPECT_EQ(read(base + "\\Mux", "MuxPackSize"), 2324u) << set;
    }
  }
  // Each set has 9 + 7 + 17 = 33 values; two sets under two roots make 4 * 33 = 132.
  EXPECT_EQ(total, 132);
}

TEST(SettingsOptions, TheChosenFamiliesAreTraced) {
  CBDASettings s;
  // The same number can mean different families per column: 3 is a known decoder but no known
  // demuxer. Codes without a family, such as 0 or 9, are traced as NONE.
  const struct {
    int decoder, h264, encoder, splitter, demuxer;
    std::vector<std::string> lines;
  } cases[] = {
      {1, 2, 1, 1, 1,
       {"Decoder = CyberLink P-DVD7", "H.264 Decoder = CyberLink Zorb", "Encoder = CyberLink",
        "Splitter = CyberLink", "Demuxer = CyberLink P-DVD7"}},
      {3, 3, 2, 2, 2,
       {"Decoder = InterVideo", "H.264 Decoder = InterVideo", "Encoder = InterVideo",
        "Splitter = InterVideo", "Demuxer = CyberLink Zorb"}},
      {0, 9, 0, 0, 3,
       {"Decoder = NONE", "H.264 Decoder = NONE", "Encoder = NONE", "Splitter = NONE",
        "Demuxer = NONE"}},
  };
  for (const auto& c : cases) {
    s.TypeDecoder = c.decoder;
    s.TypeH264Decoder = c.h264;
    s.TypeEncoder = c.encoder;
    s.TypeSplitter = c.splitter;
    s.TypeDemuxer = c.demuxer;
    // A new capture per row, so that the lines of the previous choice are not counted again.
    TraceCapture trace(4);
    s.LogDecoderTypes();
    const std::vector<std::string> lines = trace.Lines();
    // Stops here on a mismatch, because the loop below indexes both lists with the same i. An
    // extra line at this level fails as well.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
      EXPECT_NE(lines[i].find("Info: " + c.lines[i]), std::string::npos) << lines[i];
  }
}

TEST(SettingsOptions, RendererAndDecoderCodesMapOntoTheMediaLayersChoices) {
  // Only code 2 paints in software and needs appsink, which hands the frames to the program. The
  // other codes leave the output to autovideosink.
  const struct {
    int code;
    VideoMode mode;
  } renderers[] = {{1, VideoMode::EmbeddedWindow},
                   {2, VideoMode::Software},
                   {3, VideoMode::EmbeddedWindow},
                   {0, VideoMode::EmbeddedWindow}};
  for (const auto& r : renderers) {
    const VideoRendererChoice choice = GetVideoRendererChoice(r.code);
    EXPECT_EQ(choice.mode, r.mode) << r.code;
    EXPECT_STREQ(choice.sinkElement, r.mode == VideoMode::Software ? "appsink" : "autovideosink");
  }
  // A graph with an OSD (a display time, no overlay mixer) paints its frames whatever the code.
  for (int code : {0, 1, 2, 3}) {
    // The second argument is the OSD time and the third the overlay mixer. With time 1 and no
    // mixer the result is Software; without a time, or with time 3 and a mixer, the code decides
    // as usual.
    EXPECT_EQ(GetVideoRendererChoice(code, 1, 0).mode, VideoMode::Software) << code;
    EXPECT_EQ(GetVideoRendererChoice(code, 0, 0).mode, GetVideoRendererChoice(code).mode);
    EXPECT_EQ(GetVideoRendererChoice(code, 3, 1).mode, GetVideoRendererChoice(code).mode);
  }
  // The default families decode in software with libavcodec; unknown codes let GStreamer choose.
  EXPECT_STREQ(GetMpeg2DecoderElements(2).front(), "avdec_mpeg2video");
  EXPECT_STREQ(GetH264DecoderElements(2).front(), "avdec_h264");
  for (int code : {0, 4, -1}) {
    EXPECT_STREQ(GetMpeg2DecoderElements(code).front(), "decodebin") << code;
    EXPECT_STREQ(GetH264DecoderElements(code).front(), "decodebin") << code;
  }
  // Every family has an element of the libav plugin set the project installs to fall back on.
  auto hasLibav = [](std::span<const char* const> elements) {
    for (const char* element : elements)
      if (std::strncmp(element, "avdec_", 6) == 0 || std::strncmp(element, "avenc_", 6) == 0)
        return true;
    return false;
  };
  for (int code = 1; code <= 3; ++code) {
    EXPECT_TRUE(hasLibav(GetMpeg2DecoderElements(code))) << code;
    EXPECT_TRUE(hasLibav(GetH264DecoderElements(code))) << code;
  }
  // Encoders have just two families. Code 0 gives an empty list, where the decoders would still
  // offer decodebin, so a caller must check before using front().
  for (int code = 1; code <= 2; ++code) EXPECT_TRUE(hasLibav(GetEncoderElements(code))) << code;
  EXPECT_TRUE(GetEncoderElements(0).empty());
  // The preferred element here is not a libav one, so the libav fallback found above stands
  // further down the list.
  EXPECT_STREQ(GetEncoderElements(2).front(), "mpeg2enc");
}

}  // namespace
