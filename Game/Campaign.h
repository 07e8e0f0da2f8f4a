// Campaigns (ordered lists of levels with their briefing texts) and the player's profile, which
// follows the player through one campaign: the current level, its outcome and the counters.
#pragma once
#include "Core/PtrArray.h"

#include <cstdint>

enum { LEVEL_FLAG_NOTCRITICAL = 1 };
enum { LEVEL_STATUS_WON = 0x400, LEVEL_STATUS_PASSED = 0x800 };
// Room for "Scripts\Levels\" + name + "\info.gds" and the terminator.
enum { LEVEL_PATH_SIZE = 256 };

class cLevelInfo {
public:
    cLevelInfo() = default;
    virtual ~cLevelInfo();
    cLevelInfo(const cLevelInfo&) = delete;
    cLevelInfo& operator=(const cLevelInfo&) = delete;

    void SetName(const char* newName);
    // Reads "Scripts\Levels\<name>\info.gds" through the file manager; missing: no texts.
    void ReadDescription();
    // Splits text at the first "<WIN>" and the first "<LOOSE>", in either order.
    void SetDescription();

    int levelFlags = 0;
    char* name = nullptr;
    char* text = nullptr;
    char* winText = nullptr;
    char* looseText = nullptr;
};

class cCampaign {
public:
    cCampaign() = default;
    virtual ~cCampaign();
    cCampaign(const cCampaign&) = delete;
    cCampaign& operator=(const cCampaign&) = delete;

    void SetName(const char* newName);
    void AddLevel(const char* levelName, int flags);
    int LevelCount() const { return levels ? levels->last + 1 : 0; }
    cLevelInfo* Level(int i) const { return levels && i >= 0 && i <= levels->last ? levels->items[i] : nullptr; }

    char* name = nullptr;
    cPtrArray<cLevelInfo>* levels = nullptr;
};

class cCampaignStatus {
public:
    cCampaignStatus() = default;
    virtual ~cCampaignStatus() { Reset(); }
    cCampaignStatus(const cCampaignStatus&) = delete;
    cCampaignStatus& operator=(const cCampaignStatus&) = delete;

    void SetName(const char* newName);
    void Duplicate(cCampaign* source);
    void Reset();
    cLevelInfo* GetCurrentLevel() const;
    int* CurrentStatus() const;
    void TestFinal();
    void AdvanceLevel();

    char* name = nullptr;
    int* levelStatus = nullptr;
    int levelCount = 0;
    int currentLevel = 0;
    cCampaign* campaign = nullptr;
};

enum { PROFILE_COUNTERS = 6 };

class cProfile {
public:
    cProfile();
    virtual ~cProfile() { Reset(); }
    cProfile(const cProfile&) = delete;
    cProfile& operator=(const cProfile&) = delete;

    void Reset();
    cCampaignStatus* SeachCampaign(const char* campaignName) const;
    void StartCampaign(cCampaign* campaign);
    cCampaignStatus* GetActiveCampaign() const;
    void TestFinal();
    void StartLevel();
    void AdvanceLevel();

    cPtrArray<cCampaignStatus>* statuses = nullptr;
    int activeCampaign = 0;
    int viewMode = 2;
    int viewFlags = 1;
    int totals[PROFILE_COUNTERS] = {};
    int levelCounters[PROFILE_COUNTERS] = {};
};

// The campaign's script variables.
extern int m_canCont, m_notCont, m_canSkip, m_win, m_loose, m_offCampaign;
