#pragma once
// Whether assistive technology can reach this application right now: the Linux
// counterpart of a process's accessibility trust, asked afresh on every call.

namespace velmora::bridge {

class AccessibilityTrust {
 public:
  virtual ~AccessibilityTrust() = default;
  virtual bool trusted() const = 0;
  // Asks for trust once per process where the platform can be asked; answers
  // the trust afterwards.
  virtual bool request() const { return trusted(); }
};

}  // namespace velmora::bridge
