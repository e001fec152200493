#pragma once
// The roots of the class layer: every object an event can come from, and the components
// that have a name and an owner.
#include <functional>
#include <string>
#include <utility>

namespace forms {

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// An event handler: the form's published method, bound by the name its definition stores.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent : public TObject {
 public:
  explicit TComponent(std::string name) : name_(std::move(name)) {}
  const std::string& name() const noexcept { return name_; }

 protected:
  // A form learns its name only from the definition it reads.
  void setName(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

}  // namespace forms
