/*
 * Implements the PinWindows interface over a map keyed by window label, so pin code runs without a
 * window system and tests read or alter its public state directly. build enters the record,
 * present marks it, and the setters write the fields that the getters hand back. Methods that
 * reach a record through at() need the label to exist, or std::out_of_range is thrown. The failure
 * flags make the two opening steps report failure.
 */
#pragma once
// Pin windows as plain records: what was built, each window's opacity,
// click-through, size and place, and the last menu with its callbacks.

#include <map>
#include <utility>
#include <string>
#include <vector>

#include "results/pins/pin_windows.h"

namespace velmora::results::pins::testing {

struct FakePin {
  PinWindowSpec spec;
  double opacity = 1;
  bool click_through = false;
  bool closed = false;
  bool presented = false;
  PinFrame frame;
};

class FakePinWindows final : public PinWindows {
 public:
  std::map<std::string, FakePin> pins;
  PixelRect area{0, 0, 1920, 1080};
  bool build_fails = false;
  bool present_fails = false;
  // The menu closes as soon as it is up (nobody chose anything).
  bool close_menu_at_once = true;
  std::vector<MenuEntry> menu;
  std::function<void(const std::string&)> chosen;
  std::function<void()> closed;

  void add(const std::string& label, int width, int height, int x = 0, int y = 0) {
    // Skips build, so spec stays at its defaults; the leading 1 is the scale, which makes logical
    // and pixel sizes equal.
    pins[label].frame = PinFrame{1, width, height, x, y};
  }

  bool exists(const std::string& label) override { return pins.contains(label); }
  bool build(const PinWindowSpec& spec) override {
    // Returns before the map is touched, so a failed build leaves no record behind.
    if (build_fails) return false;
    // A label built twice reuses its record: spec and frame are replaced, while opacity,
    // click-through and the flags keep their old values.
    FakePin& pin = pins[spec.label];
    pin.spec = spec;
    pin.frame = PinFrame{1, static_cast<int>(spec.base.width), static_cast<int>(spec.base.height), 0, 0};
    return true;
  }
  bool keep_aspect(const std::string& label, Size aspect) override {
    pins.at(label).spec.aspect = aspect;
    return true;
  }
  bool present(const std::string& label) override {
    // The record from build stays in the map here; the caller has to destroy it.
    if (present_fails) return false;
    pins.at(label).presented = true;
    return true;
  }
  void destroy(const std::string& label) override { pins.erase(label); }
  bool close(const std::string& label) override {
    // Sets the flag and keeps the record, so exists still answers true and a test can check the
    // flag afterwards.
    pins.at(label).closed = true;
    return true;
  }
  std::optional<double> opacity(const std::string& label) override { return pins.at(label).opacity; }
  bool set_opacity(const std::string& label, double opacity) override {
    pins.at(label).opacity = opacity;
    return true;
  }
  std::optional<bool> click_through(const std::string& label) override { return pins.at(label).click_through; }
  bool set_click_through(const std::string& label, bool on) override {
    pins.at(label).click_through = on;
    return true;
  }
  std::optional<PinFrame> frame(const std::string& label) override { return pins.at(label).frame; }
  std::optional<PixelRect> work_area(const std::string&) override { return area; }
  // Whole pixels, as a window system keeps them.
  bool set_inner_size(const std::string& label, Size logical) override {
    PinFrame& frame = pins.at(label).frame;
    // Adding 0.5 before the cast rounds positive sizes to the nearest pixel: 562.5 becomes 563.
    frame.inner_width = static_cast<int>(logical.width + 0.5);
    frame.inner_height = static_cast<int>(logical.height + 0.5);
    return true;
  }
  bool move_outer(const std::string& label, int x, int y) override {
    pins.at(label).frame.outer_x = x;
    pins.at(label).frame.outer_y = y;
    return true;
  }
  bool popup_menu(const std::string&, std::vector<MenuEntry> entries, std::function<void(const std::string&)> on_chosen,
                  std::function<void()> on_closed) override {
    menu = std::move(entries);
    chosen = std::move(on_chosen);
    closed = std::move(on_closed);
    // The member is emptied before the call, so the callback runs once even if it opens another
    // menu. chosen stays stored, which lets a test pick an entry later.
    if (close_menu_at_once) std::exchange(closed, nullptr)();
    return true;
  }
};

}  // namespace velmora::results::pins::testing
