// Test fixture for dialogs: a scratch user directory with the session
// settings reset, and the few looks at it that procedure tests need.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/config.h"
#include "shell/console.h"
#include "shell/frame.h"
#include "shell/names.h"
#include "store/io_desff.h"
#include "store/model.h"
#include "tests/test_util.h"

class user_dir_test : public ::testing::Test {
 protected:
  void SetUp() override {
    user_dir_path = dir;
    user_dir = dir + "/";
    clock_mode = false;
    current_run().cancelled = 0;
  }
  void TearDown() override {
    stop_console();
    clock_mode = false;
  }

  std::string makeit() const { return read_text("MAKEIT.TXT"); }
  std::string read_text(const std::string& file) const { return ::read_text(user_dir + file); }
  void write_text(const std::string& file, const std::string& text) const {
    std::ofstream(user_dir + file, std::ios::binary) << text;
  }
  bool exists(const std::string& file) const { return std::filesystem::exists(user_dir + file); }
  // The TDS of that name in the user directory, as read back.
  tds read_result(const std::string& name) const {
    tds result;
    int32_t code = 0;
    EXPECT_EQ(read_tds(result, code, user_dir + name), 1);
    return result;
  }
  void run(void (*procedure)(), const std::string& keys) const {
    start_memory_console(keys);
    procedure();
  }
  // True when the text stood on any screen shown so far, or on the current one.
  bool ever_shown(const std::string& text) const {
    for (const std::string& screen : memory_screens())
      if (screen.find(text) != std::string::npos) return true;
    return screen_text().find(text) != std::string::npos;
  }

  temp_dir scratch{"vork_user_"};
  std::string dir = scratch.path;
};
