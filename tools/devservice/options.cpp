/*
 * Turns the command line into an Options value in one pass, then checks what can only be judged
 * once the whole line is read. Offer details are collected in a separate OfferRequest, which
 * reaches the result only when a version was named and check_offer accepts it. Failures come back
 * as text instead of being printed, and the first one found ends the parsing. Defaults are put in
 * before the loop, so an argument merely overwrites them and the last of two equal options wins.
 */
#include "options.h"

#include <charconv>

#include <fmt/format.h>

namespace velquor::devservice {
namespace {

// Accepts decimal digits and nothing else: "8443" passes, while "", "-1", " 80", "80x" and "65536"
// are refused.
Result<std::uint16_t, std::string> parse_port(const std::string& text) {
  unsigned value = 0;
  const auto* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first foreign character without an error, so for "80x" only ptr, left
  // at the x, shows the problem. The range needs its own test because unsigned holds more than a
  // port: 70000 parses without an error.
  if (text.empty() || ec != std::errc{} || ptr != end || value > 65535) {
    return make_unexpected(fmt::format("--port needs a number from 0 to 65535, not \"{}\"", text));
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string usage_text() {
  // The three {} are filled in order by the build's port, home and minisign program, so reordering
  // those option lines means reordering the arguments too. A literal brace would have to be
  // doubled.
  return fmt::format(
      "velquor_devservice: local HTTPS stand-in for the Velquor web service (127.0.0.1 only)\n"
      "\n"
      "  --port N            listen on port N (default {}; 0 picks a free port)\n"
      "  --dashboard FILE    serve this page as /dashboard (a test page, hostile ones too)\n"
      "  --home DIR          dev home: certificates, signing key, packages, request log\n"
      "                      (default {})\n"
      "  --signing-key FILE  minisign secret key (default <home>/update.key, passwordless)\n"
      "  --minisign PROGRAM  the minisign program (default {})\n"
      "  --offer VERSION     offer this release from the start (default: answer 204)\n"
      "  --kind zip|exe      package kind of that offer (default zip)\n"
      "  --form static|dynamic  answer form of that offer (default static)\n"
      "  --tamper            sign other bytes than the package, so verification fails\n"
      "  --record FILE       where the zip's setup.exe records its arguments, relative to\n"
      "                      the dev home (default installer-args.txt)\n"
      "  --release-dir DIR   offer the release in DIR, made by scripts/release (dist/<version>),\n"
      "                      its package URLs pointing at this service\n"
      "  --help              this text\n"
      "\n"
      "Control endpoints: POST /__control/offer (JSON), POST /__control/reset,\n"
      "GET /__control/requests.\n",
      VELQUOR_DEVSERVICE_DEFAULT_PORT, VELQUOR_DEVSERVICE_DEFAULT_HOME,
      VELQUOR_DEVSERVICE_MINISIGN);
}

Result<Options, std::string> parse_options(const std::vector<std::string>& args) {
  Options options;
  options.port = VELQUOR_DEVSERVICE_DEFAULT_PORT;
  options.home = VELQUOR_DEVSERVICE_DEFAULT_HOME;
  options.minisign = VELQUOR_DEVSERVICE_MINISIGN;
  OfferRequest offer;
  bool offer_option_seen = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Takes the argument after the current one and moves i onto it, so the loop does not read the
    // value as an option. name stays bound to the option itself, since it refers to the element
    // and not to i.
    auto value = [&]() -> Result<std::string, std::string> {
      if (i + 1 >= args.size()) return make_unexpected(fmt::format("{} needs a value", name));
      return args[++i];
    };
    Result<std::string, std::string> text;
    if (name == "--help" || name == "-h") {
      // Parsing goes on after --help, so a faulty argument behind it still yields its error.
      options.show_help = true;
    } else if (name == "--tamper") {
      offer.tamper = true;
      offer_option_seen = true;
    } else if (name == "--port" || name == "--home" || name == "--signing-key" ||
               name == "--minisign" || name == "--offer" || name == "--kind" ||
               name == "--form" || name == "--record" || name == "--dashboard" || name == "--release-dir") {
      text = value();
      if (!text) return make_unexpected(text.error());
      if (name == "--port") {
        auto port = parse_port(*text);
        if (!port) return make_unexpected(port.error());
        options.port = *port;
      } else if (name == "--home") {
        options.home = *text;
      } else if (name == "--signing-key") {
        options.signing_key = *text;
      } else if (name == "--minisign") {
        options.minisign = *text;
      } else if (name == "--dashboard") {
        options.dashboard = *text;
      } else if (name == "--release-dir") {
        options.release_dir = *text;
      } else if (name == "--offer") {
        offer.version = *text;
      } else if (name == "--kind") {
        auto kind = parse_package_kind(*text);
        if (!kind) return make_unexpected(kind.error());
        offer.kind = *kind;
        offer_option_seen = true;
      } else if (name == "--form") {
        auto form = parse_answer_form(*text);
        if (!form) return make_unexpected(form.error());
        offer.form = *form;
        offer_option_seen = true;
      } else {
        // Reached by --record alone: a name added to the list above without a branch of its own
        // would end up here as well.
        offer.record = *text;
        offer_option_seen = true;
      }
    } else {
      return make_unexpected(fmt::format("unknown option \"{}\" (see --help)", name));
    }
  }

  if (!options.release_dir.empty() && (!offer.version.empty() || offer_option_seen)) {
    return make_unexpected("--release-dir and --offer each name the release to offer: give one");
  }
  if (!offer.version.empty()) {
    // Checked after the loop because options may come in any order: --kind exe before --offer
    // 1.2.0 gives the same offer as after it.
    auto checked = check_offer(offer);
    if (!checked) return make_unexpected(checked.error());
    options.offer = offer;
  } else if (offer_option_seen) {
    return make_unexpected("--kind, --form, --tamper and --record describe an offer: add --offer VERSION");
  }
  if (options.home.empty()) return make_unexpected("--home needs a folder");
  return options;
}

}  // namespace velquor::devservice
