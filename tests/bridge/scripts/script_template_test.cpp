/*
 * Renders small templates and compares the whole result, to pin down how placeholders are
 * replaced. A value built by json_string fills __TEMPLATE_name__ as a quoted and escaped literal,
 * and one built by raw fills __RAW_name__ unchanged. The cases are rows of one table, run through
 * a single parameterised test.
 */
#include "bridge/scripts/script_template.h"

#include <gtest/gtest.h>

namespace velquor::bridge {
namespace {

using Values = std::vector<std::pair<std::string, TemplateValue>>;

struct RenderCase {
  const char* name;
  std::string script;
  Values values;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the object's
// bytes.
void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }

class RenderTemplate : public testing::TestWithParam<RenderCase> {};

TEST_P(RenderTemplate, Renders) {
  EXPECT_EQ(render_template(GetParam().script, GetParam().values), GetParam().expected);
}

// Inserted text is not searched again. In values_not_rescanned the first placeholder becomes
// __RAW_b__ and stays so, while the script's own __RAW_b__ becomes 2; replacing one name after the
// other would give "2 2". The lambda at the end makes each name part of a test name, so names must
// be unique and hold nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderTemplate,
    testing::Values(
        RenderCase{"json_string", "const os = __TEMPLATE_os_name__",
                   {{"os_name", TemplateValue::json_string("windows")}},
                   R"(const os = "windows")"},
        RenderCase{"json_escapes", "x(__TEMPLATE_v__)",
                   {{"v", TemplateValue::json_string("a\"b\\c\nd</script>")}},
                   R"(x("a\"b\\c\nd</script>"))"},
        RenderCase{"invalid_utf8_replaced", "__TEMPLATE_v__",
                   {{"v", TemplateValue::json_string("a\xff")}}, "\"a\xEF\xBF\xBD\""},
        RenderCase{"raw", "const f = __RAW_fn__;",
                   {{"fn", TemplateValue::raw("function () {}")}}, "const f = function () {};"},
        RenderCase{"every_occurrence", "__RAW_x__+__RAW_x__", {{"x", TemplateValue::raw("1")}}, "1+1"},
        RenderCase{"kind_picks_the_prefix", "__TEMPLATE_x__ __RAW_x__",
                   {{"x", TemplateValue::raw("1")}}, "__TEMPLATE_x__ 1"},
        RenderCase{"unknown_placeholder_kept", "__RAW_other__", {{"x", TemplateValue::raw("1")}},
                   "__RAW_other__"},
        RenderCase{"unused_value", "plain", {{"x", TemplateValue::raw("1")}}, "plain"},
        RenderCase{"whole_identifier_only", "__RAW_x__y __RAW_x__", {{"x", TemplateValue::raw("1")}},
                   "__RAW_x__y 1"},
        RenderCase{"values_not_rescanned", "__RAW_a__ __RAW_b__",
                   {{"a", TemplateValue::raw("__RAW_b__")}, {"b", TemplateValue::raw("2")}},
                   "__RAW_b__ 2"},
        RenderCase{"json_value_not_rescanned", "__TEMPLATE_a__",
                   {{"a", TemplateValue::json_string("__RAW_b__")}, {"b", TemplateValue::raw("2")}},
                   R"("__RAW_b__")"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquor::bridge
