#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pg_cluster.h"
#include "portal_process.h"

namespace portal_test {

enum class Backend { sqlite, postgresql };

std::string backend_name(const ::testing::TestParamInfo<Backend>& info);

// A fresh server on a fresh database for every test, run against each storage backend.
class PortalTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // (Re)starts the server on this test's database; extra options go last.
  void start_server(const std::vector<std::string>& extra = {});
  // A player with a fresh token; fails the test if the claim is refused.
  std::string claim(const std::string& name);
  Reply report(const std::string& token, const QJsonObject& body);
  // The leaderboard and the history as the hall of fame reads them.
  Reply board(const std::string& period = "all");
  Reply history(const std::string& token, const std::string& period = "all");

  GameClient& client() { return *client_; }

  std::filesystem::path dir_;
  std::string database_;
  std::unique_ptr<TestClock> clock_;
  PortalProcess server_;
  std::unique_ptr<GameClient> client_;
};

}  // namespace portal_test
