#include "qyjob/json_reader.h"

#include <unordered_map>
#include <utility>

namespace qy::jobtool {

namespace {

// Builds the value from nlohmann's SAX events. Unlike its callback parser,
// which looks through the parent for discarded values whenever an object ends
// (quadratic in the records of a job), each event costs the same whatever came
// before; a key is found again through a hash of the object's keys.
class BoundedBuilder {
 public:
  BoundedBuilder(Json& root, std::vector<JsonStep>& place) : root_(root), place_(place) {}

  bool null() { return Add(nullptr); }
  bool boolean(bool value) { return Add(value); }
  bool number_integer(Json::number_integer_t value) { return Add(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return Add(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return Add(value); }
  bool string(std::string& value) { return Add(std::move(value)); }
  bool binary(Json::binary_t& value) { return Add(std::move(value)); }

  bool start_object(std::size_t) { return Open(Json::object()); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(std::string& key) {
    place_.back().key = std::move(key);
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    throw error;
  }

 private:
  struct OpenContainer {
    Json* value;
    std::unordered_map<std::string, std::size_t> keys;  // object: key to its place
  };

  // Puts a value where the reader is; returns where it went.
  Json* Put(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    OpenContainer& parent = open_.back();
    JsonStep& step = place_.back();
    if (parent.value->is_array()) {
      auto& array = *parent.value->get_ptr<Json::array_t*>();
      step.index = array.size();
      array.push_back(std::move(value));
      return &array.back();
    }
    auto& object = *parent.value->get_ptr<Json::object_t*>();
    const auto [known, added] = parent.keys.emplace(step.key, object.size());
    if (!added) {
      Json& earlier = (object.begin() + static_cast<std::ptrdiff_t>(known->second))->second;
      earlier = std::move(value);
      return &earlier;
    }
    object.emplace_back(step.key, std::move(value));
    return &object.back().second;
  }

  bool Add(Json&& value) {
    Put(std::move(value));
    return true;
  }

  bool Open(Json&& container) {
    if (open_.size() >= kMaxJsonDepth)
      throw MakeError("the JSON nests arrays and objects deeper than " + std::to_string(kMaxJsonDepth) + " levels");
    const bool isArray = container.is_array();
    Json* placed = Put(std::move(container));
    open_.push_back({placed, {}});
    place_.push_back(JsonStep{isArray, {}, 0});
    return true;
  }

  bool Close() {
    open_.pop_back();
    place_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<JsonStep>& place_;
  std::vector<OpenContainer> open_;
};

}  // namespace

Json ParseBoundedJson(const std::string& text, std::vector<JsonStep>* place) {
  Json root;
  std::vector<JsonStep> steps;
  BoundedBuilder builder(root, place ? *place : steps);
  if (place) place->clear();
  Json::sax_parse(text, &builder);
  return root;
}

}  // namespace qy::jobtool
