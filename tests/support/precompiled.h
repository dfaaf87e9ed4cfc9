// Parsed once for every test program: GoogleTest and the standard headers most
// tests use. Engine headers stay out, so that changing one does not rebuild
// every test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
