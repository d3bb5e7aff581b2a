/*
 * Keeps one record of GStreamer elements for the whole process, fed by two tracer hooks and shared
 * by all ElementCensus objects. The first census installs the hooks; each constructor clears the
 * record and starts counting, and the destructor stops it. In between, a created element is
 * entered under its address and a destroyed one is taken out, so Alive lists what is left. The
 * hooks and the readers take the same lock.
 */
#include "tests/platform/media/support/ElementCensus.h"

#include <gst/gst.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace media_test {
namespace {

struct Census {
  std::mutex lock;
  bool counting = false;
  int made = 0;
  // The address serves only as a key and is not followed. It can be reused once an element is
  // freed, so the entry has to go at destruction.
  std::map<const void*, std::string> alive;
};

Census& State() {
  static Census census;
  return census;
}

// A tracer of our own: the hooks need one to hang on.
struct CensusTracer {
  GstTracer parent;
};
struct CensusTracerClass {
  GstTracerClass parent;
};
G_DEFINE_TYPE(CensusTracer, census_tracer, GST_TYPE_TRACER)
void census_tracer_class_init(CensusTracerClass*) {}
void census_tracer_init(CensusTracer*) {}

std::string Describe(GstElement* element) {
  GstElementFactory* factory = gst_element_get_factory(element);
  const char* kind = factory ? GST_OBJECT_NAME(factory) : G_OBJECT_TYPE_NAME(element);
  const char* name = GST_OBJECT_NAME(element);
  return std::string(kind) + ":" + (name ? name : "");
}

void OnCreated(GObject*, GstClockTime, GstObject* object) {
  if (!GST_IS_ELEMENT(object)) return;
  Census& census = State();
  std::lock_guard<std::mutex> guard(census.lock);
  if (!census.counting) return;
  ++census.made;
  // Described now: a finalized element has lost its name before the hook hears of it.
  census.alive[object] = Describe(GST_ELEMENT(object));
}

void OnDestroyed(GObject*, GstClockTime, GstObject* object) {
  Census& census = State();
  std::lock_guard<std::mutex> guard(census.lock);
  // Erasing an unknown address does nothing, so elements older than the census and objects that
  // are no elements need no check.
  census.alive.erase(object);
}

void RegisterHooks() {
  static std::once_flag once;
  // Registering the hooks a second time would count each new element twice.
  std::call_once(once, [] {
    gst_init(nullptr, nullptr);
    auto* tracer = static_cast<GstTracer*>(g_object_new(census_tracer_get_type(), nullptr));
    gst_tracing_register_hook(tracer, "object-created", G_CALLBACK(&OnCreated));
    gst_tracing_register_hook(tracer, "object-destroyed", G_CALLBACK(&OnDestroyed));
    // The hooks hold the tracer; our reference would only be lost.
    gst_object_unref(tracer);
  });
}

}  // namespace

ElementCensus::ElementCensus() {
  RegisterHooks();
  Census& census = State();
  std::lock_guard<std::mutex> guard(census.lock);
  census.counting = true;
  census.made = 0;
  census.alive.clear();
}

ElementCensus::~ElementCensus() {
  Census& census = State();
  std::lock_guard<std::mutex> guard(census.lock);
  census.counting = false;
  census.alive.clear();
}

int ElementCensus::Made() const {
  Census& census = State();
  std::lock_guard<std::mutex> guard(census.lock);
  return census.made;
}

std::vector<std::string> ElementCensus::Alive() const {
  Census& census = State();
  std::lock_guard<std::mutex> guard(census.lock);
  std::vector<std::string> alive;
  for (const auto& entry : census.alive) alive.push_back(entry.second);
  // The map is in address order, which can differ between runs; sorting gives tests a stable list.
  std::sort(alive.begin(), alive.end());
  return alive;
}

}  // namespace media_test
