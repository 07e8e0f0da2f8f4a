/*
 * Builds campaigns from script calls and tracks a player's progress through them. A cCampaign owns
 * its cLevelInfo list, and each level reads and splits its own briefing file as it is added. A
 * cCampaignStatus owns a copy of the level flags but only points at its campaign, and cProfile
 * owns the statuses and keeps counters per level and in total. Results reach the scripts through
 * the shared integer flags: StartCampaign sets them, TestFinal decides whether the campaign may go
 * on, and AdvanceLevel records the outcome, moves on and sets m_offCampaign back to 1 after the
 * last level.
 */
#include "Campaign.h"

#include "Core/Exceptions.h"
#include "Core/File.h"
#include "Core/FileManager.h"
#include "Core/Log.h"
#include "Engine/Config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// m_offCampaign starts at 1, so TestFinal clears both continue flags until StartCampaign turns the
// campaign on.
int m_canCont = 0, m_notCont = 0, m_canSkip = 0, m_win = 0, m_loose = 0, m_offCampaign = 1;

namespace {

// Allocates with new[] and copies the terminator too, so callers must free the result with
// delete[].
char* CopyOf(const char* text)
{
    size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

// A null text leaves the field as it is. The copy is made before the old buffer is freed, so
// passing the field's own string back in still works.
void Replace(char*& field, const char* text)
{
    if (!text)
        return;
    char* copy = CopyOf(text);
    delete[] field;
    field = copy;
}

}  // namespace

// winText and looseText point inside text, so only the two owned buffers are freed.
cLevelInfo::~cLevelInfo()
{
    delete[] name;
    delete[] text;
}

void cLevelInfo::SetName(const char* newName)
{
    Replace(name, newName);
}

// Replaces text with the whole file and then splits it; if the path overflows or the file does not
// open, it returns before SetDescription and the old texts stay.
void cLevelInfo::ReadDescription()
{
    TRACE_BEGIN("cLevelInfo::ReadDescription");
    if (!name || !g_fileManager)
        return;
    char path[LEVEL_PATH_SIZE];
    int n = std::snprintf(path, sizeof path, "Scripts\\Levels\\%s\\info.gds", name);
    // snprintf returns the length it wanted to write, so a value at or above the buffer size means
    // the path was cut short; the log shows at most 64 characters of the name.
    if (n < 0 || n >= int(sizeof path)) {
        g_log.Print(LOG_GAME, "Level name too long for its description path: %.64s...\n", name);
        return;
    }
    cFile* file = g_fileManager->Open(path);
    if (!file)
        return;
    int size = file->GetSize();
    if (size >= 0) {
        // One extra byte for the terminator; a short or failed read ends the string at what was
        // read, or leaves it empty when nothing was read.
        char* buffer = new char[size + 1];
        int got = file->Read(buffer, size);
        buffer[got > 0 ? got : 0] = 0;
        delete[] text;
        text = buffer;
    }
    file->Close();
    delete file;
    SetDescription();
    TRACE_END;
}

// Both markers are searched before either is overwritten, so the split works in either order. For
// "Brief<WIN>Good<LOOSE>Bad", text becomes "Brief", winText "Good" and looseText "Bad".
void cLevelInfo::SetDescription()
{
    winText = looseText = nullptr;
    if (!text)
        return;
    char* win = std::strstr(text, "<WIN>");
    char* loose = std::strstr(text, "<LOOSE>");
    if (win) {
        *win = 0;
        // 5 and 7 are the lengths of "<WIN>" and "<LOOSE>", so the pointers start right after each
        // marker.
        winText = win + 5;
    }
    if (loose) {
        *loose = 0;
        looseText = loose + 7;
    }
}

cCampaign::~cCampaign()
{
    delete[] name;
    // last is the index of the final item, so the loop includes it; LevelCount is last + 1.
    if (levels)
        for (int i = 0; i <= levels->last; ++i)
            delete levels->items[i];
    delete levels;
}

void cCampaign::SetName(const char* newName)
{
    Replace(name, newName);
}

void cCampaign::AddLevel(const char* levelName, int flags)
{
    if (!levelName)
        return;
    // The array is created by the first level added; a null name adds nothing.
    if (!levels)
        levels = new cPtrArray<cLevelInfo>(12, 12);
    cLevelInfo* level = new cLevelInfo;
    level->levelFlags = flags;
    level->SetName(levelName);
    // The briefing is read once, when the script adds the level.
    level->ReadDescription();
    levels->Append(level);
}

void cCampaignStatus::SetName(const char* newName)
{
    Replace(name, newName);
}

void cCampaignStatus::Duplicate(cCampaign* source)
{
    if (!source)
        return;
    // Frees any earlier name and status array first, so a status can be filled again without
    // leaking.
    Reset();
    campaign = source;
    SetName(source->name);
    levelCount = source->LevelCount();
    if (levelCount > 0) {
        // Each status word starts as that level's flags; AdvanceLevel later ORs the WON or PASSED
        // bit into it.
        levelStatus = new int[levelCount];
        for (int i = 0; i < levelCount; ++i)
            levelStatus[i] = source->Level(i)->levelFlags;
    }
}

// Pointers are nulled so that the destructor, which calls Reset again, and a later Duplicate do
// not free them twice. The count, the index and the campaign pointer stay as they are.
void cCampaignStatus::Reset()
{
    delete[] name;
    name = nullptr;
    delete[] levelStatus;
    levelStatus = nullptr;
}

cLevelInfo* cCampaignStatus::GetCurrentLevel() const
{
    return campaign ? campaign->Level(currentLevel) : nullptr;
}

// The status word of the current level; the level list may have grown since the status was
// made, so the index is checked against the status array too.
int* cCampaignStatus::CurrentStatus() const
{
    if (!GetCurrentLevel() || !levelStatus || currentLevel < 0 || currentLevel >= levelCount)
        return nullptr;
    return &levelStatus[currentLevel];
}

void cCampaignStatus::TestFinal()
{
    // With no campaign being played, neither continue flag is set.
    if (m_offCampaign == 1) {
        m_canCont = 0;
        m_notCont = 0;
        return;
    }
    int* status = CurrentStatus();
    if (!status)
        return;
    // Won, or lost on a noncritical level: the campaign may go on. A null status (past the last
    // level) leaves the flags untouched.
    if (m_win || (*status & LEVEL_FLAG_NOTCRITICAL)) {
        m_canCont = 1;
        m_notCont = 0;
    } else {
        g_log.Print(LOG_GAME, "Critical level failed ! Campaign cannot continue.\n");
        m_canCont = 0;
        m_notCont = 1;
    }
}

void cCampaignStatus::AdvanceLevel()
{
    // Cleared first, so it only ends up as 1 when the level after this one exists and is
    // noncritical.
    m_canSkip = 0;
    int* status = CurrentStatus();
    // A finished campaign stays finished.
    if (!status)
        return;
    if (m_win) {
        *status |= LEVEL_STATUS_WON;
    } else if (*status & LEVEL_FLAG_NOTCRITICAL) {
        *status |= LEVEL_STATUS_PASSED;
    } else {
        g_log.Print(LOG_GAME, "Critical level failed ! Campaign cannot continue. (AdvanceLevel)\n");
        // A lost critical level is not advanced, so it stays current and is played again.
        return;
    }
    // Past the last level, CurrentStatus returns null, so m_canSkip stays 0.
    ++currentLevel;
    if (int* next = CurrentStatus())
        if (*next & LEVEL_FLAG_NOTCRITICAL)
            m_canSkip = 1;
}

cProfile::cProfile() : viewMode(cthirdperson) {}

// Each owned status is deleted, then the array itself; afterwards the profile holds no campaign.
void cProfile::Reset()
{
    if (statuses)
        for (int i = 0; i <= statuses->last; ++i)
            delete statuses->items[i];
    delete statuses;
    statuses = nullptr;
    viewMode = 2;
    viewFlags = 1;
    std::memset(totals, 0, sizeof totals);
    std::memset(levelCounters, 0, sizeof levelCounters);
    activeCampaign = 0;
}

// An empty or null name matches nothing, entries without a name are skipped, and the first match
// wins.
cCampaignStatus* cProfile::SeachCampaign(const char* campaignName) const
{
    if (!campaignName || !*campaignName || !statuses)
        return nullptr;
    for (int i = 0; i <= statuses->last; ++i)
        if (statuses->items[i]->name && std::strcmp(statuses->items[i]->name, campaignName) == 0)
            return statuses->items[i];
    return nullptr;
}

void cProfile::StartCampaign(cCampaign* campaign)
{
    // A campaign whose name the profile already holds is not started again, and the flags are left
    // as they are.
    if (!campaign || SeachCampaign(campaign->name))
        return;
    if (!statuses)
        statuses = new cPtrArray<cCampaignStatus>(2, 1);
    cCampaignStatus* status = new cCampaignStatus;
    status->Duplicate(campaign);
    statuses->Append(status);
    m_canCont = 1;
    m_notCont = 0;
    m_offCampaign = 0;
    // LEVEL_FLAG_NOTCRITICAL is bit 1, so this yields 1 when the first level may be skipped and 0
    // otherwise.
    m_canSkip = status->levelCount > 0 ? (status->levelStatus[0] & LEVEL_FLAG_NOTCRITICAL) : 0;
}

cCampaignStatus* cProfile::GetActiveCampaign() const
{
    if (!statuses || activeCampaign < 0 || activeCampaign > statuses->last)
        return nullptr;
    return statuses->items[activeCampaign];
}

void cProfile::TestFinal()
{
    if (cCampaignStatus* s = GetActiveCampaign())
        s->TestFinal();
}

void cProfile::StartLevel()
{
    std::memset(levelCounters, 0, sizeof levelCounters);
}

void cProfile::AdvanceLevel()
{
    cCampaignStatus* s = GetActiveCampaign();
    if (!s)
        return;
    // The level's counters go into the totals before StartLevel zeroes them; swapping the two
    // calls would lose the level.
    for (int i = 0; i < PROFILE_COUNTERS; ++i)
        totals[i] += levelCounters[i];
    // Taken before advancing, so completion is reported only when the last level is left. With 3
    // levels, winning index 2 moves to 3, where Level returns null and m_offCampaign becomes 1. A
    // critical loss keeps the level current and reports nothing.
    const bool wasOn = s->GetCurrentLevel() != nullptr;
    s->AdvanceLevel();
    StartLevel();
    // Past its last level no campaign is being played any more: the menu says it is complete.
    if (wasOn && !s->GetCurrentLevel()) {
        m_offCampaign = 1;
        g_log.Print(LOG_GAME, "Campaign %s complete\n", s->name ? s->name : "");
    }
}
