/*
 * Answers questions about the monitors and the pointer by asking Windows on each call, keeping
 * nothing in between. The monitor queries differ only in how they obtain a handle; one shared step
 * turns it into a Monitor record.
 */
#include "platform/win32/screen_queries.h"

#include <shellscalingapi.h>

#include "platform/win32/wide.h"

namespace velquor::platform::win32 {
namespace {

Monitor describe(HMONITOR handle) {
  Monitor monitor;
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  // A handle Windows no longer accepts yields a default-constructed Monitor, so callers still
  // receive a value.
  if (!GetMonitorInfoW(handle, &info)) return monitor;
  monitor.name = to_utf8(info.szDevice);
  const RECT& area = info.rcMonitor;
  const RECT& work = info.rcWork;
  monitor.position = {area.left, area.top};
  monitor.size = {static_cast<std::uint32_t>(area.right - area.left), static_cast<std::uint32_t>(area.bottom - area.top)};
  monitor.work_area_position = {work.left, work.top};
  monitor.work_area_size = {static_cast<std::uint32_t>(work.right - work.left),
                            static_cast<std::uint32_t>(work.bottom - work.top)};
  UINT dpi_x = 96, dpi_y = 96;
  // 96 DPI is scale 1, so 144 DPI gives 1.5; if the query fails, Monitor's own default stays.
  if (SUCCEEDED(GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) monitor.scale_factor = dpi_x / 96.0;
  return monitor;
}

BOOL CALLBACK collect(HMONITOR handle, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<std::vector<Monitor>*>(data)->push_back(describe(handle));
  return TRUE;
}

}  // namespace

std::vector<Monitor> all_monitors() {
  std::vector<Monitor> out;
  // The callback runs before this call returns, so passing the local vector's address is enough.
  EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&out));
  return out;
}

std::optional<Monitor> primary_monitor() {
  HMONITOR handle = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (handle == nullptr) return std::nullopt;
  return describe(handle);
}

std::optional<Monitor> monitor_of(HWND window) {
  // A window that lies on no monitor gives nullopt, not the nearest monitor.
  HMONITOR handle = MonitorFromWindow(window, MONITOR_DEFAULTTONULL);
  if (handle == nullptr) return std::nullopt;
  return describe(handle);
}

std::pair<double, double> pointer_position() {
  POINT point{};
  if (!GetCursorPos(&point)) return {0, 0};
  return {static_cast<double>(point.x), static_cast<double>(point.y)};
}

}  // namespace velquor::platform::win32
