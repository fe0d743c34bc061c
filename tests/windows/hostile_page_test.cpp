// The hostile page of the Linux table, played by the stand-in runtime through the Win32 glue:
// huge, deep and wide input on both transports, a sub-frame and documents that claim to be the
// shell's own. Each is answered or refused as on Linux, in order, and the window keeps answering.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>

#include "platform/types.h"
#include "program_session.h"
#include "standin_log.h"
#include "support/hostile_shapes.h"

namespace velquor::windows_tests {
namespace {
namespace fs = std::filesystem;
using test_support::many_keys;
using test_support::nested;

constexpr const char* local = "http://shell.localhost";
constexpr const char* dashboard = "https://127.0.0.1:47321";

std::string envelope(const std::string& cmd, int callback, const std::string& payload,
                     const std::string& options = "null") {
  return "{\"cmd\":\"" + cmd + "\",\"callback\":" + std::to_string(callback) + "1,\"error\":" +
         std::to_string(callback) + "2,\"payload\":" + payload + ",\"options\":" + options +
         ",\"__SHELL_INVOKE_KEY__\":\"{key}\"}";
}

std::string request(const std::string& id, const std::string& origin, const std::string& body) {
  return "request\t" + id + "\tPOST\thttp://ipc.localhost/plugin%3Aapp%7Cversion\tContent-Type: application/json|Origin: " +
         origin + "|Shell-Invoke-Key: {key}|Shell-Callback: 1|Shell-Error: 2\t" + body + "\n";
}

std::string reply_to(const std::vector<std::string>& scripts, int callback) {
  const std::string marker = "runReply([" + std::to_string(callback) + ", ";
  for (const auto& script : scripts) {
    if (script.find(marker) != std::string::npos) return script;
  }
  return "<no reply to " + std::to_string(callback) + ">";
}

std::size_t position_of(const std::vector<std::string>& scripts, const std::string& part) {
  return static_cast<std::size_t>(std::find_if(scripts.begin(), scripts.end(), [&](const std::string& script) {
                                    return script.find(part) != std::string::npos;
                                  }) - scripts.begin());
}

TEST(HostileStandinPage, IsAnsweredOrRefusedAsOnLinuxWhileTheWindowKeepsAnswering) {
  const fs::path output = windows_path(VELQUOR_BINARY_DIR "/tests/windows/output/hostile");
  fs::remove_all(output);
  fs::create_directories(output);
  const fs::path log_file = output / "standin-log.txt", looked = output / "window-checked";
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(output / name, std::ios::binary) << text;
    return "@file:" + (output / name).string();
  };
  // 32 MiB command names: in ASCII longer than the channel takes; in a three-byte character as
  // long in UTF-8 but a third in characters, so it is read (aside) and refused by the gate.
  std::string euros;
  for (std::size_t i = 0; i < 32 * 1024 * 1024 / 3; ++i) euros += "\xE2\x82\xAC";
  const std::string oversized_size = std::to_string(100 * 1024 * 1024);
  std::ofstream(output / "page.txt", std::ios::binary)
      << request("oversized", local, "@bytes:" + oversized_size + ":x")
      << request("deep", local, write("deep-body.json", "{\"a\":" + nested(100000) + ",\"b\":0}"))
      << request("wide_local", local, write("wide-body.json", many_keys(200000)))
      << request("wide_remote", dashboard, "@file:" + (output / "wide-body.json").string())
      << request("pending", local, "@pending:@file:" + (output / "wide-body.json").string())
      << "message\t" << local << "/\t" << write("deep-message.txt", envelope("plugin:app|version", 1, nested(80000))) << "\n"
      << "message\t" << dashboard << "/\t" << write("deep-array.txt", "[" + nested(80000) + "]") << "\n"
      << "message\t" << local << "/\t" << write("wide-message.txt", envelope("plugin:app|version", 2, many_keys(200000))) << "\n"
      << "message\t" << local << "/\t"
      << write("long-ascii.txt", envelope("plugin:app|" + std::string(32 * 1024 * 1024, 'n'), 3, "{}")) << "\n"
      << "message\t" << dashboard << "/\t" << write("long-wide.txt", envelope("plugin:app|" + euros, 4, "{}")) << "\n"
      << "frame_message\t" << local << "/\t" << envelope("plugin:app|version", 5, "{}") << "\n"
      << "message\t" << dashboard << "/dashboard\t"
      << envelope("plugin:app|version", 6, "{}", "{\"headers\":{\"Origin\":\"http://shell.localhost\"}}") << "\n"
      << "message\thttp://shell.localhost:8080/\t" << envelope("plugin:app|version", 7, "{}") << "\n"
      << "message\t" << local << "/\t" << envelope("plugin:app|version", 8, "{}") << "\n"
      << "await\t" << looked.string() << "\nclose\n";
  euros.clear();

  use_standin_runtime(log_file, output / "page.txt");
  ProgramSession program(windows_path(VELQUOR_PROGRAM), {L"--lang=ar"}, output / "stderr.txt");
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
  ASSERT_TRUE(program.started());
  HWND window = program.wait_for_window(main_window_title, 60000);
  ASSERT_NE(window, nullptr) << read_file(output / "stderr.txt");

  // The window is asked to answer all the while, as a user's clicks would: first while the page
  // attacks, then as long again while the page waits with nothing left to send. The second
  // phase is what the machine alone costs (a busy machine stalls Wine's messages too), so the
  // attack may add at most a second to it; a window that reads or converts the attack on its own
  // thread stalls for many seconds.
  std::atomic<bool> done{false};
  std::atomic<bool> attacked{false};
  std::chrono::milliseconds longest_attacked{0}, longest_idle{0};
  std::thread asker([&] {
    while (!done) {
      const bool during_attack = !attacked;
      const auto start = std::chrono::steady_clock::now();
      DWORD_PTR result = 0;
      SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
      auto& longest = during_attack ? longest_attacked : longest_idle;
      longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto attack_start = std::chrono::steady_clock::now();
  const auto deadline = attack_start + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline &&
         read_file(log_file).find("runReply([81, ") == std::string::npos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  attacked = true;
  std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
      std::chrono::steady_clock::now() - attack_start, std::chrono::seconds(20)));
  done = true;
  asker.join();
  std::ofstream(looked) << "done";
  auto status = program.wait_for_exit(60000);
  ASSERT_TRUE(status.has_value()) << read_file(output / "stderr.txt");
  EXPECT_EQ(*status, 0u) << read_file(output / "stderr.txt");
  std::cout << "longest wait for the window while attacked: " << longest_attacked.count()
            << " ms; while idle: " << longest_idle.count() << " ms\n";
  EXPECT_LT(longest_attacked.count(), longest_idle.count() + 1000);

  const auto log = read_log(log_file);
  // Bodies: the oversized one refused with the text of the other backends, read no further than
  // the limit and one read past it; the deep one refused by the reader; the wide one read.
  EXPECT_EQ(only(log, "response.oversized"), "500");
  EXPECT_EQ(only(log, "response_body.oversized"), "request body larger than 67108864 bytes");
  EXPECT_LE(std::stoull(only(log, "body_read.oversized")), platform::max_page_input + 1024 * 1024);
  EXPECT_EQ(only(log, "response.deep"), "500");
  EXPECT_EQ(only(log, "response_body.deep"), "nesting deeper than 128 levels");
  EXPECT_EQ(only(log, "response_body.wide_local"), "\"1.1.2\"");
  EXPECT_EQ(only(log, "response_body.wide_remote"), "\"Command plugin:app|version not allowed by ACL\"");
  // A stream that now and then has nothing yet is read to its end all the same.
  EXPECT_EQ(only(log, "response_body.pending"), "\"1.1.2\"");
  EXPECT_EQ(only(log, "body_read.pending"), only(log, "body_read.wide_local"));

  // Messages, answered in the order they came although the long ones were read aside.
  const auto scripts = all(log, "evaluate");
  EXPECT_LT(position_of(scripts, "nesting deeper than 128 levels"), scripts.size());
  EXPECT_EQ(std::count_if(scripts.begin(), scripts.end(),
                          [](const std::string& s) { return s.find("nesting deeper than 128 levels") != std::string::npos; }),
            2);
  EXPECT_EQ(reply_to(scripts, 21), "window.__SHELL_INTERNALS__.runReply([21, \"1.1.2\"])");
  EXPECT_LT(position_of(scripts, "message longer than 16777216 characters"), scripts.size());
  EXPECT_EQ(reply_to(scripts, 31), "<no reply to 31>");
  const std::string long_name = reply_to(scripts, 42);
  EXPECT_LT(long_name.size(), 2048u);
  EXPECT_NE(long_name.find("not allowed by ACL"), std::string::npos) << long_name.substr(0, 200);
  EXPECT_EQ(only(log, "frame_message"), "unheard");
  EXPECT_EQ(reply_to(scripts, 51), "<no reply to 51>");
  EXPECT_EQ(reply_to(scripts, 62), "window.__SHELL_INTERNALS__.runReply([62, \"Command plugin:app|version not allowed by ACL\"])");
  EXPECT_EQ(reply_to(scripts, 72), "window.__SHELL_INTERNALS__.runReply([72, \"Command plugin:app|version not allowed by ACL\"])");
  EXPECT_EQ(reply_to(scripts, 81), "window.__SHELL_INTERNALS__.runReply([81, \"1.1.2\"])");
  EXPECT_LT(position_of(scripts, "runReply([21, "), position_of(scripts, "runReply([42, "));
  EXPECT_LT(position_of(scripts, "runReply([42, "), position_of(scripts, "runReply([62, "));
  EXPECT_LT(position_of(scripts, "runReply([72, "), position_of(scripts, "runReply([81, "));
}

}  // namespace
}  // namespace velquor::windows_tests
