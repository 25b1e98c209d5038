#pragma once
// Message texts from the language table with their values put in. The texts come from language
// files, so they are never used as printf formats: each "%s" or "%d", in order, takes the next value.
#include <string>
#include <vector>

std::string FillMessage(std::string text, const std::vector<std::string>& values);
