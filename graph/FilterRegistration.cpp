/*
 * Answers which file serves a component class, and whether any does. After the probe is installed,
 * a class id goes from text to Guid and through the registry's availability check. A match in the
 * decoder table then leads to an installed element's plugin file, and any other available class
 * leads to the program's own path. The table is constant, so lookups share no changing state here.
 */
#include "graph/FilterRegistration.h"

#include <span>
#include <vector>

#include "platform/ipc/ProcessIdentity.h"
#include "platform/media/ClassIds.h"
#include "platform/media/ComponentRegistry.h"
#include "platform/media/GstSupport.h"
#include "platform/registry/SystemFacts.h"
#include "settings/MediaElementChoice.h"

namespace media = platform::media;
namespace clsid = platform::media::clsid;

namespace {

// The decoder classes by family code, as the loaders choose them.
struct DecoderClass {
  media::Guid classId;
  std::span<const char* const> (*elements)(int type);  // null: the default audio decoders
  int family;
};

const DecoderClass kDecoders[] = {
    {clsid::VideoDecoder1, &GetMpeg2DecoderElements, 1},
    {clsid::VideoDecoder2, &GetMpeg2DecoderElements, 2},
    {clsid::VideoDecoderOther, &GetMpeg2DecoderElements, 3},
    {clsid::H264Decoder1, &GetH264DecoderElements, 1},
    {clsid::H264Decoder2, &GetH264DecoderElements, 2},
    {clsid::H264DecoderOther, &GetH264DecoderElements, 3},
    {clsid::AudioDecoder1, nullptr, 1},
    {clsid::AudioDecoder2, nullptr, 2},
    {clsid::AudioDecoderOther, nullptr, 3},
};

// Keeps the order of the settings' list, since the caller takes the first installed name from it.
std::vector<std::string> Candidates(const DecoderClass& decoder) {
  if (!decoder.elements) return media::gst::DefaultDecoders(media::MediaKind::MpegAudio);
  std::vector<std::string> out;
  for (const char* name : decoder.elements(decoder.family)) out.emplace_back(name);
  return out;
}

}  // namespace

bool FindFilterServer(const std::string& classId, std::string& file) {
  const media::Guid id = media::Guid::FromText(classId);
  // Returning here leaves the caller's string untouched, whereas a decoder without a plugin file
  // leaves it empty.
  if (id.IsNull() || !media::ComponentRegistry::Default().IsAvailable(id)) return false;
  for (const DecoderClass& decoder : kDecoders) {
    if (decoder.classId != id) continue;
    const std::string element = media::gst::FirstInstalled(Candidates(decoder));
    file = media::gst::ElementPluginFile(element);
    return !file.empty();
  }
  file = platform::OwnProgramPath();
  return !file.empty();
}

void InstallFilterRegistrationProbe() { platform::SetClassServerProbe(&FindFilterServer); }
