#pragma once

#include <nlohmann/json.hpp>

#include <string>

// A category row as the cloud holds it for user-a, named by its id.
inline nlohmann::ordered_json cloudCategoryRow(int id) {
    return nlohmann::ordered_json{{"id", id},
                                  {"user_id", "user-a"},
                                  {"display_name", "Category " + std::to_string(id)},
                                  {"color_hex", "#3366ff"},
                                  {"is_focus_category", false},
                                  {"is_work_category", true},
                                  {"enable_idle_detection", false},
                                  {"is_distraction_category", false}};
}
