// The preset browser's category tables: the seven category names and each category's preset names,
// in browser order. Plain constant data, usable without any drawing code.
#pragma once

#include <array>
#include <cstddef>
#include <span>

inline constexpr int kNumPresetCategories = 7;

// Category names, in browser order.
extern const std::array<const char*, kNumPresetCategories> kPresetCategoryNames;

// One category's preset names (UTF-8), in browser order; each names a factory preset exactly.
using PresetCategoryList = std::span<const char* const>;

// [any-thread] The browser's table: PresetsByCategory()[category][index]. Every call returns the same
// constant content; nothing is allocated. Addresses are not bounds-tested: callers keep within the sizes.
const std::array<PresetCategoryList, kNumPresetCategories>& PresetsByCategory();
