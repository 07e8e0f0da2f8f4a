/*
 * Builds the script machine's view of the engine at start-up. ExportStatics runs four groups in a
 * fixed order: core, shaders, globals and sound. Each group registers native functions, variables
 * by address and tables of named integer constants. Since constant positions follow registration
 * order, adding, removing or moving any call shifts the constants registered after it. The natives
 * defined here wrap the window layer and the log. The rest point straight at engine functions,
 * often under a script name that differs from the C++ one.
 */
#include "Engine/ExportTables.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Engine/Config.h"
#include "Input/InputNatives.h"
#include "Interface/HUD.h"
#include "Interface/InterfaceFX.h"
#include "Interface/Menu.h"
#include "Platform/Window.h"
#include "Render/Render.h"
#include "Render/RenderSettings.h"
#include "Render/ShaderManager.h"
#include "Script/Runtime/ClassManager.h"
#include "Script/Runtime/ExportRows.h"
#include "Sound/SoundNatives.h"
#include "World/BulletExport.h"

// Ten scratch globals, five int and five float, all zero at start; ExportGlobals exports each one
// by address under its own name.
int iGlVar1 = 0, iGlVar2 = 0, iGlVar3 = 0, iGlVar4 = 0, iGlVar5 = 0;
float fGlVar1 = 0.0f, fGlVar2 = 0.0f, fGlVar3 = 0.0f, fGlVar4 = 0.0f, fGlVar5 = 0.0f;
// c_first starts at 1 and p_draw at 0; CoreExport exports both by address, so script assignments
// change these very ints.
int c_first = 1;
int p_draw = 0;

// Native registered as script "exit"; it forwards 0 to WndPostQuitMessage and returns to the
// script.
void ScrExit()
{
    WndPostQuitMessage(0);
}

void AddDebugString(const char* text)
{
    // Native "AddDebugString": each call logs one line under LOG_SCRIPTER, the newline added here
    // and a null text logged as an empty line.
    g_log.Print(LOG_SCRIPTER, "%s\n", text ? text : "");
}

namespace {

// In registration order: their positions in g_exportVariables follow from it.
const tConstRow s_coreConstants[] = {
    {"ENTUSE_SETAS_MISSION", 1024}, {"ENTUSE_TRIGGER_REUSE", 1026}, {"TRGEV_HUD_MESSAGE", -1},
    {"TRGEV_HUD_BIGMESSAGE", -2}, {"TRGEV_HUD_STATICSCR", -3}, {"TRGEV_HUD_WINGAME", -4},
    {"TRGEV_HUD_LOOSEGAME", -5}, {"QT_POS_CENTERED", 0}, {"QT_POS_LEFTBT", 1}, {"QT_POS_LEFTTP", 2},
    {"QT_POS_GAUGE", 4}, {"QT_POS_SELECTION", 8}, {"QT_POS_COLGAUGE", 16}, {"QT_POS_RNDGAUGE", 32},
    {"QT_FLG_PERCENT", 65536}, {"QT_FLG_INVERT", 131072}, {"QT_FLG_MIRROR", 262144},
    {"QT_FLG_COMMON", 524288}, {"QT_FLG_NOSHADER", 1048576}, {"QT_FLG_FADEIN", 2097152},
    {"QT_FLG_FORCEDRAW", 16777216}, {"QT_FLG_TEMPORARY", 33554432}, {"QT_FLG_USEASIDX", 67108864},
    {"QT_FLG_GAUGELR", 134217728}, {"QT_FLG_INVISIBLE", 268435456}, {"QT_FLG_IGNORECOL", 536870912},
    {"QT_FLG_FLIPPED", 1073741824}, {"HLK_PAR_ENGINE", 1}, {"HLK_PAR_MXENGINE", 2}, {"HLK_PAR_ENERGY", 3},
    {"HLK_PAR_MXENERGY", 4}, {"HLK_PAR_SPEED", 5}, {"HLK_PAR_MXSPEED", 6}, {"HLK_PAR_MNSPEED", 7},
    {"HLK_PAR_ABSPEED", 8}, {"HLK_PAR_SLENT", 9}, {"HLK_PAR_HULL", 10}, {"HLK_PAR_MXHULL", 11},
    {"HLK_PAR_PRITYPE", 12}, {"HLK_PAR_SECTYPE", 13}, {"HLK_PAR_PRIMARY", 14}, {"HLK_PAR_SECONDARY", 15},
    {"HLK_PAR_AMMO", 16}, {"HLK_PAR_TRGHULL", 17}, {"HLK_PAR_MXTRGHULL", 18}, {"HLK_PAR_MSENT", 19},
    {"HUD_ELEM_VALUE", 1}, {"HUD_ELEM_MAXVAL", 2}, {"HUD_ELEM_MINVAL", 3}, {"HLK_SPR_START", 1},
    {"HLK_SPR_END", 2}, {"HLK_SPR_MID", 3}, {"VISUAL_TIP_SINGLE", 0}, {"VISUAL_TIP_MULTI", 1},
    {"VISUAL_TIP_ANIM", 2}, {"VQUAD_TIP_QUAD", 0}, {"VQUAD_TIP_BTLF", 1}, {"VQUAD_TIP_TPLF", 2},
    {"VQUAD_TIP_GAUGE", 3}, {"VQUAD_TIP_SELEC", 4}, {"VQUAD_TIP_MARGIN", 5}, {"VQUAD_TIP_FILL", 6},
    {"VQUAD_TIP_OFFSET", 7}, {"VQUAD_TIP_RGAUGE", 8}, {"MENU_SND_OVER", 0}, {"MENU_SND_CLICK", 1},
    {"MENU_SND_ERROR", 2}, {"MENU_SND_OPEN", 3}, {"MENU_SND_CLOSE", 4}, {"MENU_SND_BACK", 5},
    {"MENU_SND_SELECT", 6}, {"MENU_RESTART_PAGE", 100}, {"MENU_INGAME_PAGE", 200}, {"MENU_DEBRIEF_PAGE", 300},
    {"MENU_TXTFLAG_CENTER", 1}, {"MENU_CBACK_ACTIVATE", 1}, {"HUD_SOUND_SELECT", 0},
    {"HUD_SOUND_MISSELECT", 1}, {"HUD_SOUND_NEWMESSAGE", 2}, {"HUD_SOUND_BIGMESSAGE", 3}, {"MGT_TIP_TOP", 0},
    {"MGT_TIP_BOT", 1}, {"MGT_TIP_LFT", 2}, {"MGT_TIP_RGH", 3}, {"MGT_TIP_TL", 4}, {"MGT_TIP_TR", 5},
    {"MGT_TIP_BL", 6}, {"MGT_TIP_BR", 7}, {"FLT_TIP_FILLX", 0}, {"FLT_TIP_FILLY", 1}, {"MENU_LIST_ADD", 0},
    {"MENU_LIST_EMPTY", 1}, {"MENU_FLAG_NODEBRIEF", 4}, {"MENU_LISTOPT_RENDERM", 1},
    {"VISUAL_FANIM_BLENDIN", 1}, {"VISUAL_FANIM_BLENDOUT", 2}, {"VISUAL_FANIM_SCALEX", 4},
    {"VISUAL_FANIM_SCALEY", 8}, {"VISUAL_FANIM_CENTER", 16}, {"VISUAL_FANIM_TOPLFT", 32},
    {"VISUAL_FANIM_BOTRGH", 64}, {"VISUAL_FANIM_USEANIMIN", 128}, {"VISUAL_FANIM_USEANIMOUT", 256},
    {"VISUAL_PANIM_SCALE", 1}, {"VISUAL_PANIM_ANIM", 2}, {"HUD_ITMSOUND_ACTIVATE", 0},
    {"HUD_ITMSOUND_DEACTIVATE", 1}, {"HUD_MSG_BIGTOO", 1}, {"HUD_MSG_NOCOLOR", 2}, {"HUD_MSG_RESET", 4},
};

// Direct3D values, so shader scripts pass them straight to the renderer.
const tConstRow s_shaderConstants[] = {
    {"STAGE_FLAG_LOOP", 2}, {"CULL_FRONT", 3}, {"CULL_BACK", 2}, {"CULL_NONE", 1}, {"ZF_NEVER", 1},
    {"ZF_LESS", 2}, {"ZF_EQUAL", 3}, {"ZF_LESSEQUAL", 4}, {"ZF_GREATER", 5}, {"ZF_NOTEQUAL", 6},
    {"ZF_GREATEREQUAL", 7}, {"ZF_ALWAYS", 8}, {"BLEND_ZERO", 1}, {"BLEND_ONE", 2}, {"BLEND_SRCCOLOR", 3},
    {"BLEND_INVSRCCOLOR", 4}, {"BLEND_SRCALPHA", 5}, {"BLEND_INVSRCALPHA", 6}, {"BLEND_DESTALPHA", 7},
    {"BLEND_INVDESTALPHA", 8}, {"BLEND_DESTCOLOR", 9}, {"BLEND_INVDESTCOLOR", 10}, {"BLEND_SRCALPHASAT", 11},
    {"BLEND_BOTHSRCALPHA", 12}, {"BLEND_BOTHINVSRCALPHA", 13}, {"BLENDOP_ADD", 1}, {"BLENDOP_SUBTRACT", 2},
    {"BLENDOP_REVSUBTRACT", 3}, {"BLENDOP_MIN", 4}, {"BLENDOP_MAX", 5}, {"TAR_WRAP", 1}, {"TAR_MIRROR", 2},
    {"TAR_CLAMP", 3}, {"TAR_BORDER", 4}, {"TAR_MIRRORONCE", 5}, {"TSS_COLOROP", 1}, {"TSS_COLORARG1", 2},
    {"TSS_COLORARG2", 3}, {"TSS_ALPHAOP", 4}, {"TSS_ALPHAARG1", 5}, {"TSS_ALPHAARG2", 6},
    {"TSS_TEXCOORDINDEX", 11}, {"TSS_ADDRESSU", 13}, {"TSS_ADDRESSV", 14}, {"TSS_BORDERCOLOR", 15},
    {"TSS_MAGFILTER", 16}, {"TSS_MINFILTER", 17}, {"TSS_MIPFILTER", 18}, {"TSS_MAXMIPLEVEL", 20},
    {"OP_DISABLE", 1}, {"OP_SELECTARG1", 2}, {"OP_SELECTARG2", 3}, {"OP_MODULATE", 4}, {"OP_MODULATE2X", 5},
    {"OP_MODULATE4X", 6}, {"OP_ADD", 7}, {"OP_ADDSIGNED", 8}, {"OP_ADDSIGNED2X", 9}, {"OP_SUBTRACT", 10},
    {"OP_ADDSMOOTH", 11}, {"OP_BLENDDIFFUSEALPHA", 12}, {"OP_BLENDTEXTUREALPHA", 13},
    {"OP_BLENDFACTORALPHA", 14}, {"OP_BLENDTEXTUREALPHAPM", 15}, {"OP_BLENDCURRENTALPHA", 16},
    {"OP_PREMODULATE", 17}, {"OP_MODULATEALPHA_ADDCOLOR", 18}, {"OP_MODULATECOLOR_ADDALPHA", 19},
    {"OP_MODULATEINVALPHA_ADDCOLOR", 20}, {"OP_MODULATEINVCOLOR_ADDALPHA", 21}, {"OP_BUMPENVMAP", 22},
    {"OP_BUMPENVMAPLUMINANCE", 23}, {"OP_DOTPRODUCT3", 24}, {"OP_MULTIPLYADD", 25}, {"OP_LERP", 26},
    {"SF_NOMIPMAP", 1}, {"SF_NOPICMIP", 2}, {"SF_POLYGONOFFSET", 4}, {"SF_PORTAL", 8}, {"SF_HASLIGHTMAP", 16},
    {"SF_HASCOLORS", 32}, {"SF_HASTCMOD", 64}, {"SF_USENORMALS", 128}, {"SF_MULTITEX", 256}, {"F_NONE", 0},
    {"F_POINT", 1}, {"F_LINEAR", 2}, {"F_ANISOTROPIC", 3}, {"F_FLATCUBIC", 4}, {"F_GAUSSIANCUBIC", 5},
    {"TA_SELECTMASK", 15}, {"TA_DIFFUSE", 0}, {"TA_CURRENT", 1}, {"TA_TEXTURE", 2}, {"TA_TFACTOR", 3},
    {"TA_SPECULAR", 4}, {"TA_TEMP", 5}, {"TA_COMPLEMENT", 16}, {"TA_ALPHAREPLICATE", 32},
};

}  // namespace

// Runs first in ExportStatics. The configuration variables come first, then the input settings,
// the bullet manager, the core constants and the render, menu and HUD natives, in that order.
void CoreExport()
{
    TRACE_BEGIN("CoreExport");
    ExportCfgFile();

    // Input settings exported by address, followed by the natives named after toggling them.
    ExportVar("ffOn", &ffOn);
    ExportVar("joyOn", &joyOn);
    ExportVar("mouseSpd", &mouseSpd);
    ExportVar("invMouse", &invMouse);
    ExportVar("invSlide", &invSlide);
    ExportNative<&ToggleFF>("ToggleFF");
    ExportNative<&ToggleJoy>("ToggleJoy");
    ExportNative<&ToggleInvMou>("ToggleInvMou");
    ExportNative<&ToggleInvSli>("ToggleInvSli");
    ExportVar("c_first", &c_first);
    ExportVar("p_draw", &p_draw);
    ExportVar("p_coll", &p_coll);

    // The bullet manager's own registrations fall between the input group and the core constants.
    BulletManExport();

    // QT_POS_ values stay at or below 32 while QT_FLG_ values are single bits from 65536 up, so
    // one position and any flags combine with |. Example: QT_POS_GAUGE | QT_FLG_PERCENT is 4 +
    // 65536 = 65540. The TRGEV_HUD_ values are negative, -1 to -5. The VISUAL_FANIM_,
    // VISUAL_PANIM_ and HUD_MSG_ values are also single bits that combine the same way.
    ExportConstants(s_coreConstants);

    // Scripts reach cCfgFile::ApplyAll as "ApplyAll"; it rebuilds menus and HUD only when XRes or
    // YRes changed during the call.
    ExportNative<&cRender::ShouldApply>("ShouldApply");
    ExportNative<&ToggleBloom>("ToggleBloom");
    ExportNative<&cCfgFile::ApplyAll>("ApplyAll");
    ExportNative<&cRender::s_EnableFog>("EnableFog");
    ExportNative<&cRender::s_FogParams>("FogParams");
    // Several menu script names differ from the method: CreateMenuBoxText is "CreateMenuBox",
    // LinkToItem is "SetItemLink", SetParams1 to SetParams3 are "SetItemParam1" to
    // "SetItemParam3", SetCommand and SetCallback are "SetItemCommand" and "SetItemCallback", and
    // SetSound is "SetMenuSound".
    ExportNative<&cMenuBase::ActivateElement>("ActivateElement");
    ExportNative<&cMenuBase::CloseElement>("CloseElement");
    ExportNative<&cMenuBase::CloseCurrent>("CloseCurrent");
    ExportNative<&cMenuBase::MenuAddVisual>("MenuAddVisual");
    ExportNative<&cMenuBase::AddQuadToVisual>("AddQuadToVisual");
    ExportNative<&cMenuBase::CreateMenuItem>("CreateMenuItem");
    ExportNative<&cMenuBase::CreateMenuPage>("CreateMenuPage");
    ExportNative<&cMenuBase::CreateMenuButton>("CreateMenuButton");
    ExportNative<&cMenuBase::CreateMenuList>("CreateMenuList");
    ExportNative<&cMenuBase::CreateMenuBoxText>("CreateMenuBox");
    ExportNative<&cMenuBase::CreateMenuSlider>("CreateMenuSlider");
    ExportNative<&cMenuBase::CreateMenuCheck>("CreateMenuCheck");
    ExportNative<&cMenuBase::CreateMenuStatic>("CreateMenuStatic");
    ExportNative<&cMenuBase::CreateMenuText>("CreateMenuText");
    ExportNative<&cMenuBase::MenuAddShader>("MenuAddShader");
    ExportNative<&cMenuBase::SetQuadParam>("SetQuadParam");
    ExportNative<&cMenuBase::SetQuadExtra>("SetQuadExtra");
    ExportNative<&cMenuBase::SetAnimParam>("SetAnimParam");
    ExportNative<&cMenuBase::SetAnimFlags>("SetAnimFlags");
    ExportNative<&cMenuBase::LinkToItem>("SetItemLink");
    // These three script names repeat the method names letter for letter, so scripts must use the
    // same "Variabile" spelling.
    ExportNative<&cMenuBase::LinkToVariabile>("LinkToVariabile");
    ExportNative<&cMenuBase::DisableToVariabile>("DisableToVariabile");
    ExportNative<&cMenuBase::InvisibleToVariabile>("InvisibleToVariabile");
    ExportNative<&cMenuBase::SetParams1>("SetItemParam1");
    ExportNative<&cMenuBase::SetParams2>("SetItemParam2");
    ExportNative<&cMenuBase::SetParams3>("SetItemParam3");
    ExportNative<&cMenuBase::SetCommand>("SetItemCommand");
    ExportNative<&cMenuBase::SetCallback>("SetItemCallback");
    ExportNative<&cMenuBase::OpenMenu>("OpenMenu");
    ExportNative<&cMenuBase::CloseMenu>("CloseMenu");
    ExportNative<&cMenuBase::BackupMenu>("BackupMenu");
    ExportNative<&cMenuBase::SetSound>("SetMenuSound");
    ExportNative<&cMenuBase::SetMenuFlag>("SetMenuFlag");
    // Exported by address, so scripts read the live value.
    ExportVar("mouseID", &mouseID);
    ExportNative<&cVisualKeeper::AddVisualQuad>("AddVisualQuad");
    // Most HUD script names add a "HUD" prefix or word the cHUDBase method lacks: SetParam1 is
    // "HUDSetParam1", SetAnimParam is "HUDAnimParam", SetSound is "SetHUDSound" and
    // AddQuadToVisual is "HUDAddQuadToVisual".
    ExportNative<&cHUDBase::SetHUDFnc>("SetHUDFnc");
    ExportNative<&cHUDBase::SetHUDShader>("SetHUDShader");
    ExportNative<&cHUDBase::SetHUDColor>("SetHUDColor");
    ExportNative<&cHUDBase::HUDAddStatic>("HUDAddStatic");
    ExportNative<&cHUDBase::HUDAddText>("HUDAddText");
    ExportNative<&cHUDBase::HUDAddSplashText>("HUDAddSplashText");
    ExportNative<&cHUDBase::HUDAddMessage>("HUDAddMessage");
    ExportNative<&cHUDBase::HUDBigMessage>("HUDBigMessage");
    ExportNative<&cHUDBase::HUDAddColMessage>("HUDAddColMessage");
    ExportNative<&cHUDBase::HUDPostMessage>("HUDPostMessage");
    ExportNative<&cHUDBase::LinkHUDItem>("LinkHUDItem");
    ExportNative<&cHUDBase::SetParam1>("HUDSetParam1");
    ExportNative<&cHUDBase::SetParam2>("HUDSetParam2");
    ExportNative<&cHUDBase::SetParam3>("HUDSetParam3");
    ExportNative<&cHUDBase::SetAnimParam>("HUDAnimParam");
    ExportNative<&cHUDBase::SetAnimFlags>("HUDAnimFlags");
    ExportNative<&cHUDBase::SetVisParam3>("HUDVisParam3");
    ExportNative<&cHUDBase::SetVisAnimParam>("HUDVisAnimParam");
    ExportNative<&cHUDBase::SetVisAnimFlags>("HUDVisAnimFlags");
    ExportNative<&cHUDBase::SetSound>("SetHUDSound");
    ExportNative<&cHUDBase::HUDAddVisual>("HUDAddVisual");
    ExportNative<&cHUDBase::AddQuadToVisual>("HUDAddQuadToVisual");
    ExportNative<&cHUDBase::SetQuadParam>("HUDSetQuadParam");
    ExportNative<&cHUDBase::SetMultiPar>("HUDSetMultiPar");
    ExportNative<&cHUDBase::HUDAddItem>("HUDAddItem");
    ExportNative<&cHUDBase::HUDItemSound>("HUDItemSound");
    ExportNative<&cHUDBase::HUDSetDim>("HUDSetDim");
    ExportNative<&cHUDBase::SetAsSubitemTo>("SetAsSubitemTo");
    ExportNative<&cHUDBase::SetHUDMsgID>("SetHUDMsgID");
    ExportNative<&cHUDBase::AddHUDAnim>("AddHUDAnim");
    ExportNative<&cHUDBase::GetHUDAnim>("GetHUDAnim");
    ExportNative<&cHUDBase::SetItemAsSlot>("SetItemAsSlot");
    ExportNative<&s_CreateNewHUD>("CreateNewHUD");
    ExportNative<&cInterfaceFX::s_FadeOut>("FadeOut");
    ExportNative<&cInterfaceFX::s_FadeIn>("FadeIn");
    ExportVar("m_msgBoxXDim", &m_msgBoxXDim);
    TRACE_END;
}

// Runs second: the shader-building natives, then ScrCreateClass, then the shader constants.
void ExportShaders()
{
    ExportNative<&cShaderManager::BeginShader>("BeginShader");
    ExportNative<&cShaderManager::EndShader>("EndShader");
    ExportNative<&cShaderManager::AddStage>("AddStage");
    ExportNative<&cShaderManager::EndStage>("EndStage");
    ExportNative<&cShaderManager::SetCulling>("SetCulling");
    ExportNative<&cShaderManager::ZWriteDisable>("ZWriteDisable");
    ExportNative<&cShaderManager::DisableFog>("DisableFog");
    ExportNative<&cShaderManager::EnableAlphaTest>("EnableAlphaTest");
    ExportNative<&cShaderManager::EnableAlphaBlend>("EnableAlphaBlend");
    ExportNative<&cShaderManager::LightDisable>("LightDisable");
    ExportNative<&cShaderManager::SetZFunc>("SetZFunc");
    ExportNative<&cShaderManager::SetAlphaFunc>("SetAlphaFunc");
    ExportNative<&cShaderManager::SetAlphaRef>("SetAlphaRef");
    ExportNative<&cShaderManager::SrcBlend>("SrcBlend");
    ExportNative<&cShaderManager::DstBlend>("DstBlend");
    ExportNative<&cShaderManager::SetBlendOp>("SetBlendOp");
    ExportNative<&cShaderManager::SetContent>("SetContent");
    ExportNative<&cShaderManager::SetFlags>("SetFlags");
    ExportNative<&cShaderManager::AddFlag>("AddFlag");
    ExportNative<&cShaderManager::RemFlag>("RemFlag");
    ExportNative<&cShaderManager::AddTexture>("AddTexture");
    ExportNative<&cShaderManager::SetAnimSpeed>("SetAnimSpeed");
    ExportNative<&cShaderManager::SetProps>("SetProps");
    ExportNative<&cShaderManager::SetDiffuse>("SetDiffuse");
    ExportNative<&cShaderManager::SetAmbient>("SetAmbient");
    ExportNative<&cShaderManager::SetSpecular>("SetSpecular");
    ExportNative<&cShaderManager::SetEmisive>("SetEmisive");
    ExportNative<&cShaderManager::SetPower>("SetPower");
    ExportNative<&cClassManager::ScrCreateClass>("ScrCreateClass");
    // TA_SELECTMASK (15) keeps the low four bits, where TA_DIFFUSE (0) to TA_TEMP (5) live.
    // TA_COMPLEMENT (16) and TA_ALPHAREPLICATE (32) lie above the mask and combine with them:
    // TA_TEXTURE | TA_COMPLEMENT is 18, and 18 & 15 gives back 2. The SF_ values are single bits
    // from 1 to 256. The CULL_, ZF_, BLEND_, BLENDOP_, TAR_ and OP_ values count up from 1, while
    // the F_ filters start at 0.
    ExportConstants(s_shaderConstants);
}

// Runs third: the two natives defined at the top of this file and the ten scratch globals.
void ExportGlobals()
{
    ExportNative<&ScrExit>("exit");
    ExportNative<&AddDebugString>("AddDebugString");
    ExportVar("iGlVar1", &iGlVar1);
    ExportVar("iGlVar2", &iGlVar2);
    ExportVar("iGlVar3", &iGlVar3);
    ExportVar("iGlVar4", &iGlVar4);
    ExportVar("iGlVar5", &iGlVar5);
    ExportVar("fGlVar1", &fGlVar1);
    ExportVar("fGlVar2", &fGlVar2);
    ExportVar("fGlVar3", &fGlVar3);
    ExportVar("fGlVar4", &fGlVar4);
    ExportVar("fGlVar5", &fGlVar5);
}

// Runs last. The three PRECACHE_ constants take their values from the sound header, so they follow
// any change there; the SNDMAN class constants are the literals 0 to 5.
void ExportSound()
{
    static const tConstRow constants[] = {
        {"PRECACHE_LOOPABLE", PRECACHE_LOOPABLE}, {"PRECACHE_3D", PRECACHE_3D},
        {"PRECACHE_STREAMMING", PRECACHE_STREAMMING}, {"SNDMAN_SND_CLASS_FX1", 0},
        {"SNDMAN_SND_CLASS_FX2", 1}, {"SNDMAN_SND_CLASS_FX3", 2}, {"SNDMAN_SND_CLASS_FX4", 3},
        {"SNDMAN_SND_CLASS_MUSIC", 4}, {"SNDMAN_SND_CLASS_ENV", 5}};
    ExportNative<&PrecacheSound>("PrecacheSound");
    ExportNative<&ToggleSoundUse>("ToggleSoundUse");
    // Volume, the on/off switch and the six soundCls settings, all exported by address.
    ExportVar("soundVol", &soundVol);
    ExportVar("soundOn", &soundOn);
    ExportVar("soundCls1", &soundCls1);
    ExportVar("soundCls2", &soundCls2);
    ExportVar("soundCls3", &soundCls3);
    ExportVar("soundCls4", &soundCls4);
    ExportVar("soundCls5", &soundCls5);
    ExportVar("soundCls6", &soundCls6);
    ExportConstants(constants);
}

void ExportStatics()
{
    // Fixes the order of the groups, and so where each group's constants fall among the
    // registrations.
    TRACE_BEGIN("ExportStatics");
    CoreExport();
    ExportShaders();
    ExportGlobals();
    ExportSound();
    TRACE_END;
}
