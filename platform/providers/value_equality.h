#pragma once

#include <concepts>
#include <map>
#include <optional>
#include <set>
#include <vector>

// Whether values of T can really be compared. std::equality_comparable holds for a vector (or map)
// of records that have no equality and only fails when the comparison is instantiated; this looks
// through the standard containers to their elements.
template <class T>
struct ComparableValue : std::bool_constant<std::equality_comparable<T>> {};
template <class T, class A>
struct ComparableValue<std::vector<T, A>> : ComparableValue<T> {};
template <class T>
struct ComparableValue<std::optional<T>> : ComparableValue<T> {};
template <class K, class C, class A>
struct ComparableValue<std::set<K, C, A>> : ComparableValue<K> {};
template <class K, class V, class C, class A>
struct ComparableValue<std::map<K, V, C, A>>
    : std::bool_constant<ComparableValue<K>::value && ComparableValue<V>::value> {};

template <class T>
concept ComparableProviderValue = ComparableValue<T>::value;
