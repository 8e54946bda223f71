// The level score, the progress toward the level's target, and the score keeper's totals.
#include <gtest/gtest.h>

#include "engine/prefs/prefs.h"
#include "game/core/name_manage.h"
#include "game/core/publish_subscribe_system.h"
#include "game/level/level_controller.h"
#include "game/level/level_score_controller.h"
#include "tests/game/level/game_fixture.h"

using namespace game;
using game_testing::GameFixture;
using game_testing::Uniform;

namespace {

// A running game with a single level whose target is the given number. The constructor already
// starts the game, so a test can score at once, and the helpers read results back from the
// recorded events rather than from the controllers.
struct Scores : GameFixture {
  explicit Scores(int target) : GameFixture({Uniform(0, 20, target)}) {
    StartGame();
  }
  // Calls the controller's scoring directly, with no play on the track, so the score after n hits
  // depends on n alone.
  void Hits(int n) {
    for (int i = 0; i < n; ++i) LevelController::Instance().SetScore();
  }
  // Reads the whole recording in order, so scores sent before and after a restart end up in one
  // list.
  std::vector<int> LevelScores() const {
    std::vector<int> out;
    for (const auto& e : Events("publish", "BattleScore")) out.push_back(e["args"][0]);
    return out;
  }
  std::vector<float> Bars() const {
    std::vector<float> out;
    for (const auto& e : Events("publish", "BattleBar")) out.push_back(e["args"][0]);
    return out;
  }
};

TEST(LevelScore, EachHitAddsTwoAndSendsScoreAndProgressClampedAtOne) {
  Scores g(10);
  g.Hits(6);
  EXPECT_EQ(g.LevelScores(), (std::vector<int>{2, 4, 6, 8, 10, 12}));
  // Progress is score over target, so 2 / 10 gives 0.2. The sixth hit would give 12 / 10 and is
  // held at 1. The floats are compared exactly.
  EXPECT_EQ(g.Bars(), (std::vector<float>{0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f}));
  const auto scores = g.Events("score");
  ASSERT_EQ(scores.size(), 6u);
  // Index 2 is the third hit: 3 * 2 = 6, and 6 / 10 is the progress looked for next.
  EXPECT_EQ(scores[2]["level_score"], 6);
  EXPECT_NE(scores[2].dump().find("\"progress\":0.6"), std::string::npos) << scores[2].dump();
  EXPECT_TRUE(LevelController::Instance().levelModule.IsWin());
}

TEST(LevelScore, ATargetOfZeroFillsTheBarAndANegativeOneIsPassedOn) {
  Scores zero(0);
  zero.Hits(1);
  // With a target of 0 there is no quotient to send, and a full bar is expected instead.
  EXPECT_EQ(zero.Bars(), (std::vector<float>{1.0f}));
  Scores negative(-4);
  negative.Hits(1);
  // 2 / -4 = -0.5: the clamp works only at the upper end.
  EXPECT_EQ(negative.Bars(), (std::vector<float>{-0.5f}));
}

TEST(LevelScore, ARestartStartsTheLevelScoreAgainWhileTheTotalGoesOn) {
  Scores g(10);
  g.Hits(3);
  g.Publish(NameManage::ReStartGame);
  g.Hits(1);
  EXPECT_EQ(g.LevelScores(), (std::vector<int>{2, 4, 6, 2}));
  // Four hits of 2 across both plays make the 8, so the restart takes nothing from the total.
  EXPECT_EQ(LevelScoreController::Instance().GetTotalScore(), 1 + 8);  // loaded as 1 at start-up
  EXPECT_EQ(LevelScoreController::Instance().GetBestScore(), 9);
}

TEST(LevelScoreController, DefaultsAreOneAndTheBestFollowsTheTotalUpward) {
  Scores g(10);
  LevelScoreCenter center;
  EXPECT_EQ(center.TotalScore(), 1);
  EXPECT_EQ(center.BestScore(), 1);
  // Against a best of 7. An equal total leaves the best where it was, whether the comparison
  // is > or >= (the two cannot be told apart by any value), so only the sides of it are checked.
  const std::pair<int, int> totalToBest[] = {{6, 7}, {7, 7}, {8, 8}, {-1, 7}};
  for (const auto& [total, best] : totalToBest) {
    // A new keeper for each pair, because a best raised by one pair would otherwise carry into the
    // next.
    LevelScoreController keeper;
    keeper.SetBestScore(7);
    keeper.SetCurScore(total);
    EXPECT_EQ(keeper.GetTotalScore(), total);
    EXPECT_EQ(keeper.GetBestScore(), best) << "total " << total;
  }
}

TEST(LevelScore, TheLevelIsWonFromExactlyItsTarget) {
  Scores g(10);
  // The first number is the hits added since the previous pair. All pairs share one game, so their
  // order matters.
  const std::pair<int, bool> hitsToWon[] = {{0, false}, {4, false}, {1, true}, {1, true}};  // 0, 8, 10, 12
  for (const auto& [hits, won] : hitsToWon) {
    g.Hits(hits);
    EXPECT_EQ(LevelController::Instance().levelModule.IsWin(), won)
        << "level score " << LevelController::Instance().levelModule.CurScore;
  }
}

TEST(LevelScoreController, TotalsLoadAtStartUpAndAreStoredBestFirstAtEveryLevelEnd) {
  Scores first(10);
  first.Hits(2);
  // Counted before the level ends, so that writes made earlier do not shift the indices below.
  size_t prefsBefore = first.Events("pref").size();
  first.Publish(NameManage::EndGame);
  const auto prefs = first.Events("pref");
  // The level's own bests, then the level number and the totals.
  ASSERT_EQ(prefs.size() - prefsBefore, 5u);
  EXPECT_EQ(prefs[prefsBefore]["key"], "LevelBest_1");
  // The level's best is its own score, 2 * 2 = 4, while the totals below also hold the starting 1
  // and come to 5.
  EXPECT_EQ(prefs[prefsBefore]["value"], 4);
  EXPECT_EQ(prefs[prefsBefore + 1]["key"], "LevelStars_1");
  prefsBefore += 2;
  EXPECT_EQ(prefs[prefsBefore]["key"], "CurLevel");
  EXPECT_EQ(prefs[prefsBefore + 1]["key"], "BestScore");
  EXPECT_EQ(prefs[prefsBefore + 1]["value"], 5);
  EXPECT_EQ(prefs[prefsBefore + 2]["key"], "TotalScore");
  EXPECT_EQ(prefs[prefsBefore + 2]["value"], 5);

  // The next run on the same data folder continues from the stored totals.
  GameFixture second({Uniform(0, 20, 10)});
  // The folder has to be set before StartGame, since the totals are loaded at start-up.
  second.data = first.data;
  second.StartGame();
  EXPECT_EQ(LevelScoreController::Instance().GetTotalScore(), 5);
  LevelController::Instance().SetScore();
  EXPECT_EQ(LevelScoreController::Instance().GetTotalScore(), 7);
}

TEST(LevelController, EveryLevelEndAdvancesTheStoredLevelWhateverTheScore) {
  // No hit is made, so the level ends far below its target and still counts as passed.
  Scores g(1000);
  EXPECT_EQ(g.Pref("CurLevel", 1), 1);
  g.Publish(NameManage::GameStart);
  g.Publish(NameManage::EndGame);
  EXPECT_EQ(g.Pref("CurLevel", 0), 2);
  EXPECT_FALSE(LevelController::Instance().GetIsStart());
  EXPECT_FALSE(LevelController::Instance().levelModule.IsWin());
}

}  // namespace
