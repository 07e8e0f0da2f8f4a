/*
 * The shader and texture registry. Shaders and textures live in pointer arrays whose index is
 * their ID, and string hashes map names to those indices. Shader scripts load into the manager's
 * own script machine, and their parameterless functions run; those functions build shaders through
 * the natives, which work on g_curShader and g_curStage. The destructor clears those globals when
 * they point into its shaders, before deleting them.
 */
#include "Render/ShaderManager.h"

#include "Core/Exceptions.h"
#include "Core/Log.h"
#include "Core/StrHash.h"
#include "Render/Render.h"
#include "Render/Texture.h"
#include "Script/Runtime/ScrClass.h"
#include "Script/Runtime/VMachine.h"

cShaderManager* g_shaderManager = nullptr;
float g_shaderTime = 0.0f;
cShader* g_curShader = nullptr;
cStage* g_curStage = nullptr;

cShaderManager::cShaderManager()
    : machine(new cVMachine(128, 128, ".shd", ".shp")), shaders(10, 10), shaderNames(new cStrHash(79)),
      textureNames(new cStrHash(79)), textures(10, 10)
{
    // A new manager restarts the shared shader clock at zero.
    g_shaderTime = 0.0f;
}

cShaderManager::~cShaderManager()
{
    delete machine;
    for (int i = 0; i < shaders.Count(); ++i) {
        if (shaders.Get(i) == g_curShader) {
            g_curShader = nullptr;
            g_curStage = nullptr;
        }
        delete shaders.Get(i);
    }
    for (int i = 0; i < textures.Count(); ++i)
        delete textures.Get(i);
    delete shaderNames;
    delete textureNames;
}

void cShaderManager::Update(float frameTime)
{
    g_shaderTime += frameTime;
}

int cShaderManager::AddShader(cShader* shader, const char* name)
{
    TRACE_BEGIN("cShaderManager::AddShader");
    int id = shaders.Append(shader);
    shader->id = id;
    shader->SetName(name);
    // A null name gets no hash entry, so GetShaderID cannot find that shader, though it keeps its
    // ID and index.
    if (name)
        shaderNames->Add(name, id);
    return id;
    TRACE_END;
    return -1;
}

const char* cShaderManager::GetShaderName(int id)
{
    cShader* shader = shaders.Get(id);
    return shader ? shader->name : nullptr;
}

int cShaderManager::GetShaderID(const char* name)
{
    return name ? shaderNames->FindExact(name) : -1;
}

int cShaderManager::InsertTexture(const char* name)
{
    TRACE_BEGIN("cShaderManager::InsertTexture");
    if (!name)
        return -1;
    // A name already seen returns its existing index; no second texture is made for it.
    int index = textureNames->FindExact(name);
    if (index >= 0)
        return index;
    cTexture* texture = g_render ? g_render->CreateTexture(name) : nullptr;
    if (!texture) {
        // Without a device side the name still gets its index: what draws later finds none.
        texture = new cTexture;
        texture->SetTextureName(name);
    }
    index = textures.Append(texture);
    textureNames->Add(name, index);
    return index;
    TRACE_END;
    return -1;
}

int cShaderManager::LoadShaders(const char* path)
{
    TRACE_BEGIN("cShaderManager::LoadShaders");
    if (!path)
        return 0;
    // Only the functions this load adds, from the count before it to the count after, are run;
    // functions of projects loaded earlier are not run again.
    int first = machine->GetFunctionCount();
    if (!machine->SmartLoadPrj(path, CHUNKS_DEFAULT))
        return 0;
    int end = machine->GetFunctionCount();
    for (int i = first; i < end; ++i) {
        cFncClass* f = machine->GetFncInfo(i);
        // Functions that take parameters are skipped, since they are called with none here.
        if (!f || f->paramCount != 0)
            continue;
        if (!machine->Execute(i, -1)) {
            g_log.Print(LOG_RENDER, "Shader function failed: %s\n", f->name ? f->name : "");
            return 0;
        }
    }
    return 1;
    TRACE_END;
    return 0;
}

void cShaderManager::UnloadTextures()
{
    for (int i = 0; i < textures.Count(); ++i)
        textures.Get(i)->UnloadTexture();
}
