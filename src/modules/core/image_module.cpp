// The "image" module: RGBA images in the calling web view's resource table. Decoding image files
// needs the ICO and PNG decoders, which this build leaves out.
#include "bridge/args.h"
#include "bridge/command_table.h"
#include "modules/core/command_support.h"
#include "modules/core/image.h"
#include "modules/core/modules.h"

namespace velquor::modules::core {
namespace {

using runtime::Invocation;

constexpr std::string_view from_bytes_text =
    "from_bytes is only supported if the `image-ico` or `image-png` image-decoding features are "
    "part of the build, and this build has neither";
constexpr std::string_view from_path_text =
    "from_path is only supported if the `image-ico` or `image-png` image-decoding features are "
    "part of the build, and this build has neither";

// Reads the arguments in turn and stops at the first that take does not deliver. Those bare
// returns send no answer from here; this function itself rejects only a buffer of the wrong size.
void new_image(const runtime::AppHandle& app, Invocation& invocation) {
  bridge::Args args(invocation, "new");
  auto rgba = take(invocation, args.required<std::vector<std::uint8_t>>("rgba"));
  if (!rgba) return;
  auto width = take(invocation, args.required<std::uint32_t>("width"));
  if (!width) return;
  auto height = take(invocation, args.required<std::uint32_t>("height"));
  if (!height) return;
  // The pixel buffer is moved into the image, not copied, so rgba must not be read after this
  // call.
  auto image = Image::make(std::move(*rgba), *width, *height);
  if (!image) return invocation.resolver.reject_text(image.error().text);
  // The page receives the id under which the table stored the image. The table is picked by the
  // calling web view's label, as in on_image, so the id is to be used from the same web view.
  invocation.resolver.resolve(app.webview_resources(invocation.webview.label)->add(*image));
}

// A command on the image named by "rid".
template <class Answer>
bridge::Command on_image(const runtime::AppHandle& app, std::string command, Answer answer) {
  // The command runs after on_image has returned, so app, the name and the answer function are
  // captured by value.
  return [app, command = std::move(command), answer](Invocation& invocation) {
    bridge::Args args(invocation, command);
    auto rid = take(invocation, args.required<runtime::ResourceId>("rid"));
    if (!rid) return;
    auto image = app.webview_resources(invocation.webview.label)->get<Image>(*rid);
    if (!image) return invocation.resolver.reject_text(image.error().text);
    // The first star opens the Result, the second the shared pointer; the local image keeps the
    // object alive while answer reads it.
    invocation.resolver.resolve(answer(**image));
  };
}

// The closure keeps only a view, so text must outlive the command. Both callers pass constants of
// static lifetime.
bridge::Command fail_with(std::string_view text) {
  return [text](Invocation& invocation) { invocation.resolver.reject_text(std::string(text)); };
}

}  // namespace

runtime::Module image_module() {
  return bridge::make_module("image", [](const runtime::AppHandle& app) {
    return bridge::CommandList{
        {"new", [app](Invocation& inv) { new_image(app, inv); }},
        {"from_bytes", fail_with(from_bytes_text)},
        {"from_path", fail_with(from_path_text)},
        {"rgba", on_image(app, "rgba", [](const Image& image) { return Json(image.rgba()); })},
        {"size", on_image(app, "size",
                          [](const Image& image) {
                            // A list of pairs that each start with a string becomes a JSON object,
                            // for example {"width": 2, "height": 3}.
                            return Json{{"width", image.width()}, {"height", image.height()}};
                          })},
    };
  });
}

}  // namespace velquor::modules::core
