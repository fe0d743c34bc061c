/*
 * Reads accelerator texts as menus write them and writes them back in one display form. Each table
 * row is parsed once, then its modifiers, key and shown text are compared, or its refusal is
 * checked.
 */
#include <gtest/gtest.h>

#include "platform/accelerator.h"

namespace velquor::platform {
namespace {

TEST(Accelerator, ReadAsMenusWriteThem) {
  struct Case {
    const char* text;
    bool control, shift, alt, super;
    const char* key;  // nullptr: refused
    const char* shown;
  };
  // In "Ctrl++" the last plus is the key itself, while "Ctrl+" has no key and is refused, as is
  // the unknown modifier in "Hyper+S". Display order is fixed, so "Super+Option+1" is shown as
  // "Alt+Win+1". A letter key is stored in lower case and shown in upper case.
  const Case cases[] = {
      {"CmdOrCtrl+Shift+S", true, true, false, false, "s", "Ctrl+Shift+S"},
      {"ctrl+alt+delete", true, false, true, false, "Delete", "Ctrl+Alt+Delete"},
      {"Super+Option+1", false, false, true, true, "1", "Alt+Win+1"},
      {"Ctrl++", true, false, false, false, "Plus", "Ctrl+Plus"},
      {"Shift+Esc", false, true, false, false, "Escape", "Shift+Escape"},
      {"F5", false, false, false, false, "F5", "F5"},
      {"Control+PAGEDOWN", true, false, false, false, "PageDown", "Ctrl+PageDown"},
      {"Ctrl+,", true, false, false, false, ",", "Ctrl+,"},
      {"Hyper+S", false, false, false, false, nullptr, ""},
      {"Ctrl+", false, false, false, false, nullptr, ""},
      {"", false, false, false, false, nullptr, ""},
      {"+", false, false, false, false, nullptr, ""},
  };
  for (const Case& c : cases) {
    auto parsed = parse_accelerator(c.text);
    if (c.key == nullptr) {
      EXPECT_FALSE(parsed.has_value()) << c.text;
      // A refused text has no parsed value to compare.
      continue;
    }
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->control, c.control) << c.text;
    EXPECT_EQ(parsed->shift, c.shift) << c.text;
    EXPECT_EQ(parsed->alt, c.alt) << c.text;
    EXPECT_EQ(parsed->super, c.super) << c.text;
    EXPECT_EQ(parsed->key, c.key) << c.text;
    EXPECT_EQ(accelerator_text(*parsed), c.shown) << c.text;
  }
}

}  // namespace
}  // namespace velquor::platform
