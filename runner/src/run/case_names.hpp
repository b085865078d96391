// How a macro-registered case is named: the path of namespaces its macro stands in, then its
// fixture, its name, and the label of its row or type, joined with "::".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace testrun {

// The namespaces in the name a compiler gives a lambda (g++: "cart::{anonymous}::<lambda()>";
// clang: "auto cart::(anonymous namespace)::(anonymous class)::operator()() const"), joined
// with "::", without anonymous namespaces and namespaces named `detail`; empty at file scope.
std::string namespace_path(std::string_view lambda_name);

// The same path from the mangled name of a pointer to the class a macro declares where it
// stands ("PN5outer2v12v25placeE": "outer::v1::v2"), which keeps every inline namespace;
// nothing when the name is not a pointer to a class in named namespaces only.
std::optional<std::string> place_namespace_path(std::string_view mangled_pointer);

// The type at index in a list of types as the preprocessor wrote it, without the spaces
// around it.
std::string_view written_type(std::string_view types, std::size_t index);

// Why a row's label cannot end a case's name, or nothing when it can: a name is one line of
// the listing and one test of CTest, so a label holds neither a control character nor nothing,
// and is UTF-8, as the listing's JSON and the reports are.
std::optional<std::string> label_problem(std::string_view label);

// The same for a text that is a case's whole name or another part of it, called the noun in
// the message ("its name is empty").
std::optional<std::string> name_problem(std::string_view text, std::string_view noun);

}  // namespace testrun
