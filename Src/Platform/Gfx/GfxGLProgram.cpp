/*
 * Turns vertex-format, render-state and texture-stage settings into a compact key, and builds a
 * linked GLSL 1.30 program from that key. MakeProgramKey reduces the settings to a tProgramKey.
 * BuildProgramGL passes the key to VertexSource and FragmentSource, compiles both, links them with
 * fixed attribute slots and caches the uniform locations in a tProgramGL. The two generated
 * shaders agree by name on the varyings vDiffuse, vSpecular, vFog and vTex<n>. The key decides
 * which of them exist and which code paths are emitted.
 */
#include "Platform/Gfx/GfxGLProgram.h"

#include <string>

#include "Core/Log.h"

void MakeProgramKey(uint32_t fvf, const uint32_t* rs, const uint32_t (*tss)[GFXTSS_COUNT], int light0Enabled,
                    uint32_t textureMask, tProgramKey* key)
{
    // Zeroing first means every field that is not set later holds zero, including any padding
    // bytes. That covers the material sources when lighting is off and every stage past
    // stageCount.
    std::memset(key, 0, sizeof *key);
    key->rhw = (fvf & GFXFVF_POSITION_MASK) == GFXFVF_XYZRHW;
    key->normal = (fvf & GFXFVF_NORMAL) != 0;
    key->diffuse = (fvf & GFXFVF_DIFFUSE) != 0;
    key->specular = (fvf & GFXFVF_SPECULAR) != 0;
    // The count is clamped to 8 because BuildProgramGL binds only aTex0 to aTex7.
    key->texCount = (uint8_t)((fvf & GFXFVF_TEXCOUNT_MASK) >> GFXFVF_TEXCOUNT_SHIFT);
    if (key->texCount > 8)
        key->texCount = 8;
    // Pre-transformed vertices are never lit.
    key->lighting = rs[GFXRS_LIGHTING] && !key->rhw;
    if (key->lighting) {
        key->light0 = light0Enabled != 0;
        key->specularEnable = rs[GFXRS_SPECULARENABLE] != 0;
        key->colourVertex = rs[GFXRS_COLORVERTEX] != 0;
        // Material sources are masked to two bits, so each one is 0 to 3.
        key->diffuseSource = (uint8_t)(rs[GFXRS_DIFFUSEMATERIALSOURCE] & 3);
        key->ambientSource = (uint8_t)(rs[GFXRS_AMBIENTMATERIALSOURCE] & 3);
        key->specularSource = (uint8_t)(rs[GFXRS_SPECULARMATERIALSOURCE] & 3);
        key->emissiveSource = (uint8_t)(rs[GFXRS_EMISSIVEMATERIALSOURCE] & 3);
    }
    // This is set whether or not lighting is on, because the fragment shader adds vSpecular
    // whenever this flag is true.
    key->specularEnable = rs[GFXRS_SPECULARENABLE] != 0;
    key->fog = rs[GFXRS_FOGENABLE] != 0;
    key->rangeFog = key->fog && rs[GFXRS_RANGEFOGENABLE] != 0;
    // A value of 0 means no alpha test. FragmentSource emits no discard for 0 or for
    // GFXCMP_ALWAYS.
    key->alphaFunc = rs[GFXRS_ALPHATESTENABLE] ? (uint8_t)(rs[GFXRS_ALPHAFUNC] & 0xF) : 0;
    // Pre-transformed vertices never write clip distances, so their mask is forced to zero.
    // Otherwise the low six bits select the planes.
    key->clipMask = key->rhw ? 0 : (uint8_t)(rs[GFXRS_CLIPPLANEENABLE] & 0x3F);
    // The loop stops at the first stage whose colour op is zero, DISABLE or past LERP. Later
    // stages are dropped even if they are enabled. For example, with stage 0 = MODULATE, stage 1 =
    // DISABLE and stage 2 = ADD, stageCount is 1.
    for (int s = 0; s < GFX_MAX_STAGES; ++s) {
        const uint32_t* st = tss[s];
        if (st[GFXTSS_COLOROP] == GFXTOP_DISABLE || st[GFXTSS_COLOROP] == 0 || st[GFXTSS_COLOROP] > GFXTOP_LERP)
            break;
        tStageKey& k = key->stages[s];
        k.colourOp = (uint8_t)st[GFXTSS_COLOROP];
        k.colourArg0 = (uint8_t)st[GFXTSS_COLORARG0];
        k.colourArg1 = (uint8_t)st[GFXTSS_COLORARG1];
        k.colourArg2 = (uint8_t)st[GFXTSS_COLORARG2];
        // An alpha op past LERP becomes DISABLE, which FragmentSource turns into passing on cur.a
        // unchanged.
        k.alphaOp = st[GFXTSS_ALPHAOP] <= GFXTOP_LERP ? (uint8_t)st[GFXTSS_ALPHAOP] : GFXTOP_DISABLE;
        k.alphaArg0 = (uint8_t)st[GFXTSS_ALPHAARG0];
        k.alphaArg1 = (uint8_t)st[GFXTSS_ALPHAARG1];
        k.alphaArg2 = (uint8_t)st[GFXTSS_ALPHAARG2];
        k.texCoord = (uint8_t)(st[GFXTSS_TEXCOORDINDEX] & 7);
        // Bit s of textureMask says whether a texture is bound to stage s. Without one, the stage
        // samples constant white.
        k.hasTexture = (textureMask >> s) & 1;
        key->stageCount = (uint8_t)(s + 1);
    }
}

namespace {

// Builds the GLSL expression for one stage argument. It selects a source, then wraps it in a
// complement, then appends alpha replication. For example, TEXTURE|COMPLEMENT|ALPHAREPLICATE at
// stage 1 gives "(vec4(1.0) - t1).aaaa". Any unlisted selector reads the running colour cur.
std::string Arg(uint8_t a, int stage)
{
    std::string x;
    switch (a & GFXTA_SELECTMASK) {
    case GFXTA_DIFFUSE: x = "vDiffuse"; break;
    case GFXTA_TEXTURE: x = "t" + std::to_string(stage); break;
    case GFXTA_TFACTOR: x = "uTFactor"; break;
    case GFXTA_SPECULAR: x = "vSpecular"; break;
    case GFXTA_TEMP: x = "temp"; break;
    default: x = "cur"; break;
    }
    if (a & GFXTA_COMPLEMENT)
        x = "(vec4(1.0) - " + x + ")";
    if (a & GFXTA_ALPHAREPLICATE)
        x = x + ".aaaa";
    return x;
}

// The operation on four-component arguments.
std::string Op(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2, int stage)
{
    // t<stage> is the sampled texel declared by FragmentSource. Only the texture-alpha blend ops
    // read it here.
    std::string t = "t" + std::to_string(stage);
    switch (op) {
    // Only MULTIPLYADD and LERP use a0. The mix forms compute a1*f + a2*(1-f): with f = 0.25, a1 =
    // 1 and a2 = 0, the result is 0.25.
    case GFXTOP_SELECTARG1: return a1;
    case GFXTOP_SELECTARG2: return a2;
    case GFXTOP_MODULATE: return a1 + " * " + a2;
    case GFXTOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
    case GFXTOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
    case GFXTOP_ADD: return a1 + " + " + a2;
    case GFXTOP_ADDSIGNED: return a1 + " + " + a2 + " - vec4(0.5)";
    case GFXTOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - vec4(0.5)) * 2.0";
    case GFXTOP_SUBTRACT: return a1 + " - " + a2;
    case GFXTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case GFXTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", vDiffuse.a)";
    case GFXTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case GFXTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", uTFactor.a)";
    case GFXTOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
    case GFXTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", cur.a)";
    case GFXTOP_MODULATEALPHA_ADDCOLOR: return a1 + " + " + a1 + ".a * " + a2;
    case GFXTOP_MODULATECOLOR_ADDALPHA: return a1 + " * " + a2 + " + " + a1 + ".aaaa";
    case GFXTOP_MODULATEINVALPHA_ADDCOLOR: return "(1.0 - " + a1 + ".a) * " + a2 + " + " + a1;
    case GFXTOP_MODULATEINVCOLOR_ADDALPHA: return "(vec4(1.0) - " + a1 + ") * " + a2 + " + " + a1 + ".aaaa";
    // Each colour is shifted from 0..1 to -0.5..0.5 before the dot. With both inputs at
    // (1,0.5,0.5), the result is 4*0.25 = 1, copied to all four channels.
    case GFXTOP_DOTPRODUCT3: return "vec4(4.0 * dot(" + a1 + ".rgb - vec3(0.5), " + a2 + ".rgb - vec3(0.5)))";
    case GFXTOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case GFXTOP_LERP: return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
    // Bump mapping and premodulation have no source here: the stage passes its input on.
    default: return "cur";
    }
}

// Decides whether a stage needs its t<n> texel declared. That happens when any argument selects
// the texture or either op reads texture alpha.
bool UsesTexture(const tStageKey& k)
{
    auto tex = [](uint8_t a) { return (a & GFXTA_SELECTMASK) == GFXTA_TEXTURE; };
    return tex(k.colourArg0) || tex(k.colourArg1) || tex(k.colourArg2) || tex(k.alphaArg0) || tex(k.alphaArg1) ||
           tex(k.alphaArg2) || k.colourOp == GFXTOP_BLENDTEXTUREALPHA || k.colourOp == GFXTOP_BLENDTEXTUREALPHAPM ||
           k.alphaOp == GFXTOP_BLENDTEXTUREALPHA || k.alphaOp == GFXTOP_BLENDTEXTUREALPHAPM;
}

// Emits the vertex shader. Attributes and texture-coordinate outputs are declared only for what
// the key carries, while the common uniforms are always declared.
std::string VertexSource(const tProgramKey& k)
{
    std::string s = "#version 130\nin vec4 aPos;\n";
    if (k.normal)
        s += "in vec3 aNormal;\n";
    if (k.diffuse)
        s += "in vec4 aDiffuse;\n";
    if (k.specular)
        s += "in vec4 aSpecular;\n";
    for (int i = 0; i < k.texCount; ++i)
        s += "in vec2 aTex" + std::to_string(i) + ";\n";
    s += "uniform mat4 uWorld, uView, uProj;\nuniform vec4 uScreen;\n"
         "uniform vec4 uMatDiffuse, uMatAmbient, uMatSpecular, uMatEmissive, uAmbient;\nuniform float uMatPower;\n"
         "uniform vec3 uLightDir;\nuniform vec4 uLightDiffuse, uLightSpecular, uLightAmbient;\nuniform vec2 uFog;\n"
         "out vec4 vDiffuse;\nout vec4 vSpecular;\nout float vFog;\n";
    for (int i = 0; i < GFX_MAX_CLIPPLANES; ++i)
        if (k.clipMask & (1 << i))
            s += "uniform vec4 uClip" + std::to_string(i) + ";\n";
    // gl_ClipDistance is redeclared with six entries only when at least one plane is enabled.
    if (k.clipMask)
        s += "out float gl_ClipDistance[6];\n";
    for (int i = 0; i < k.stageCount; ++i)
        s += "out vec2 vTex" + std::to_string(i) + ";\n";
    s += "void main() {\n";
    s += std::string("  vec4 diffuseIn = ") + (k.diffuse ? "aDiffuse" : "vec4(1.0)") + ";\n";
    s += std::string("  vec4 specularIn = ") + (k.specular ? "aSpecular" : "vec4(0.0)") + ";\n";
    // uScreen holds the viewport origin in xy and its size in zw. With uScreen = (0,0,640,480), x
    // = 319.5 maps to (320/640)*2-1 = 0. Multiplying by w = 1/rhw leaves ndc unchanged after the
    // divide, while interpolation stays perspective-correct. Depth goes from 0..1 to -1..1.
    if (k.rhw) {
        // Screen pixels with their centres on whole coordinates; rhw keeps the interpolation in perspective.
        s += "  float w = aPos.w > 0.0 ? 1.0 / aPos.w : 1.0;\n"
             "  vec2 ndc = (aPos.xy + vec2(0.5) - uScreen.xy) / uScreen.zw * 2.0 - vec2(1.0);\n"
             "  gl_Position = vec4(ndc * w, (aPos.z * 2.0 - 1.0) * w, w);\n"
             "  vDiffuse = diffuseIn;\n  vSpecular = specularIn;\n";
        // For these vertices the fog factor is taken from the vertex specular alpha. Without a
        // specular colour it is 1, which means no fog.
        s += std::string("  vFog = ") + (k.specular ? "specularIn.a" : "1.0") + ";\n";
    } else {
        // Row vectors and clip z from 0 to w at the edge; rows top first in the target.
        s += "  vec4 worldPos = uWorld * vec4(aPos.xyz, 1.0);\n"
             "  vec4 viewPos = uView * worldPos;\n"
             "  vec4 clip = uProj * viewPos;\n"
             "  gl_Position = vec4(clip.x, -clip.y, 2.0 * clip.z - clip.w, clip.w);\n";
        for (int i = 0; i < GFX_MAX_CLIPPLANES; ++i)
            if (k.clipMask & (1 << i))
                s += "  gl_ClipDistance[" + std::to_string(i) + "] = dot(uClip" + std::to_string(i) + ", worldPos);\n";
        if (k.lighting) {
            // A vertex colour replaces a material colour only when COLORVERTEX is on, the source
            // names it, and the vertex actually carries that colour. COLOR1 selects diffuse and
            // COLOR2 selects specular. Otherwise the material uniform is used.
            auto source = [&](uint8_t src, const char* material) -> std::string {
                if (k.colourVertex && src == GFXMCS_COLOR1 && k.diffuse)
                    return "diffuseIn";
                if (k.colourVertex && src == GFXMCS_COLOR2 && k.specular)
                    return "specularIn";
                return material;
            };
            s += "  vec4 Cd = " + source(k.diffuseSource, "uMatDiffuse") + ";\n";
            s += "  vec4 Ca = " + source(k.ambientSource, "uMatAmbient") + ";\n";
            s += "  vec4 Cs = " + source(k.specularSource, "uMatSpecular") + ";\n";
            s += "  vec4 Ce = " + source(k.emissiveSource, "uMatEmissive") + ";\n";
            // The normal is not renormalised. Without a normal, N is zero, so ndl is 0 and only
            // the ambient and emissive terms remain.
            s += std::string("  vec3 N = ") + (k.normal ? "mat3(uView * uWorld) * aNormal" : "vec3(0.0)") + ";\n";
            s += "  vec3 colour = Ce.rgb + Ca.rgb * uAmbient.rgb;\n  vec3 spec = vec3(0.0);\n";
            if (k.light0) {
                s += "  vec3 L = -normalize(mat3(uView) * uLightDir);\n"
                     "  float ndl = max(dot(N, L), 0.0);\n"
                     "  colour += Ca.rgb * uLightAmbient.rgb + Cd.rgb * uLightDiffuse.rgb * ndl;\n";
                // This is a Blinn half-vector. The eye sits at the view-space origin, so the view
                // direction is -viewPos.
                if (k.specularEnable)
                    s += "  vec3 H = normalize(normalize(-viewPos.xyz) + L);\n"
                         "  if (ndl > 0.0 && uMatPower > 0.0)\n"
                         "    spec += Cs.rgb * uLightSpecular.rgb * pow(max(dot(N, H), 0.0), uMatPower);\n";
            }
            // Diffuse alpha comes from Cd. Specular alpha passes the vertex value through
            // untouched.
            s += "  vDiffuse = vec4(clamp(colour, 0.0, 1.0), Cd.a);\n"
                 "  vSpecular = vec4(clamp(spec, 0.0, 1.0), specularIn.a);\n";
        } else {
            s += "  vDiffuse = diffuseIn;\n  vSpecular = specularIn;\n";
        }
        if (k.fog) {
            // Linear fog on the view-space depth (or distance with range fog).
            s += std::string("  float d = ") + (k.rangeFog ? "length(viewPos.xyz)" : "viewPos.z") + ";\n";
            // uFog.x is the start and uFog.y is the end. With start 10, end 110 and d = 60, vFog =
            // 50/100 = 0.5. When start equals end, fog is a hard step: 1 before the end and 0 from
            // the end on.
            s += "  float range = uFog.y - uFog.x;\n"
                 "  vFog = range != 0.0 ? clamp((uFog.y - d) / range, 0.0, 1.0) : (d < uFog.y ? 1.0 : 0.0);\n";
        } else {
            s += "  vFog = 1.0;\n";
        }
    }
    for (int i = 0; i < k.stageCount; ++i) {
        // A stage whose coordinate index is at or past texCount gets vec2(0.0). For example, with
        // texCount 1, index 2 falls back to zero.
        int tc = k.stages[i].texCoord;
        s += "  vTex" + std::to_string(i) + " = " + (tc < k.texCount ? "aTex" + std::to_string(tc) : "vec2(0.0)") +
             ";\n";
    }
    return s + "}\n";
}

// Emits the fragment shader. cur starts as the interpolated diffuse colour and is rewritten by
// each stage in order. Specular, the alpha test and fog follow, in that order.
std::string FragmentSource(const tProgramKey& k)
{
    std::string s = "#version 130\nin vec4 vDiffuse;\nin vec4 vSpecular;\nin float vFog;\n";
    for (int i = 0; i < k.stageCount; ++i)
        s += "in vec2 vTex" + std::to_string(i) + ";\nuniform sampler2D uTex" + std::to_string(i) + ";\n";
    s += "uniform vec4 uTFactor;\nuniform vec4 uFogColour;\nuniform int uAlphaRef;\n"
         "void main() {\n  vec4 cur = vDiffuse;\n  vec4 temp = vec4(0.0);\n";
    for (int i = 0; i < k.stageCount; ++i) {
        const tStageKey& st = k.stages[i];
        std::string n = std::to_string(i);
        // A stage with no texture bound reads white.
        if (UsesTexture(st))
            s += "  vec4 t" + n + " = " + (st.hasTexture ? "texture(uTex" + n + ", vTex" + n + ")" : "vec4(1.0)") +
                 ";\n";
        std::string colour = Op(st.colourOp, Arg(st.colourArg0, i), Arg(st.colourArg1, i), Arg(st.colourArg2, i), i);
        // A DOTPRODUCT3 stage skips its alpha op entirely.
        if (st.colourOp == GFXTOP_DOTPRODUCT3) {
            // The dot product goes to all four channels.
            s += "  cur = clamp(" + colour + ", 0.0, 1.0);\n";
            continue;
        }
        std::string alpha = st.alphaOp == GFXTOP_DISABLE
                                ? "cur.a"
                                : "(" + Op(st.alphaOp, Arg(st.alphaArg0, i), Arg(st.alphaArg1, i),
                                           Arg(st.alphaArg2, i), i) + ").a";
        // Each stage saturates its result.
        s += "  cur = clamp(vec4((" + colour + ").rgb, " + alpha + "), 0.0, 1.0);\n";
    }
    if (k.specularEnable)
        s += "  cur.rgb = clamp(cur.rgb + vSpecular.rgb, 0.0, 1.0);\n";
    if (k.alphaFunc && k.alphaFunc != GFXCMP_ALWAYS) {
        // The table is indexed by compare value 1 to 8. Entry 1 always discards. Values 9 to 15
        // use "true", so they never discard.
        static const char* const tests[] = {"", "false", "a < uAlphaRef", "a == uAlphaRef", "a <= uAlphaRef",
                                            "a > uAlphaRef", "a != uAlphaRef", "a >= uAlphaRef", "true"};
        const char* test = k.alphaFunc < 9 ? tests[k.alphaFunc] : "true";
        // Alpha is rounded to 0..255 before the compare. For example, cur.a = 0.5 gives int(128.0)
        // = 128.
        s += std::string("  int a = int(cur.a * 255.0 + 0.5);\n  if (!(") + test + "))\n    discard;\n";
    }
    // vFog = 1 keeps the lit colour, and 0 gives pure fog colour.
    if (k.fog)
        s += "  cur.rgb = mix(uFogColour.rgb, cur.rgb, vFog);\n";
    return s + "  gl_FragColor = cur;\n}\n";
}

// Returns 0 after logging up to 1024 bytes of the info log and deleting the shader. A nonzero name
// belongs to the caller.
GLuint Compile(GLenum type, const std::string& source)
{
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        g_log.Print(LOG_RENDER, "GL: shader refused: %s\n", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

tProgramGL* BuildProgramGL(const tProgramKey& key)
{
    tProgramGL* p = new tProgramGL;
    // Filling with 0xFF makes every GLint location read -1, which glUniform* calls ignore, until
    // it is looked up. Then program and uniformsSet are reset.
    std::memset(p, 0xFF, sizeof *p);
    p->program = 0;
    p->uniformsSet = false;
    GLuint vs = Compile(GL_VERTEX_SHADER, VertexSource(key));
    GLuint fs = Compile(GL_FRAGMENT_SHADER, FragmentSource(key));
    // On either failure the caller still gets an object, with program 0. Deleting a zero shader
    // name is silently ignored by GL.
    if (!vs || !fs) {
        glDeleteShader(vs);
        glDeleteShader(fs);
        return p;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    // Bindings take effect only at link, so they must come first. The slots are fixed: position 0,
    // normal 1, diffuse 2, specular 3, textures 4 to 11. Binding names that the shader lacks is
    // harmless.
    glBindAttribLocation(program, 0, "aPos");
    glBindAttribLocation(program, 1, "aNormal");
    glBindAttribLocation(program, 2, "aDiffuse");
    glBindAttribLocation(program, 3, "aSpecular");
    for (int i = 0; i < 8; ++i)
        glBindAttribLocation(program, 4 + i, ("aTex" + std::to_string(i)).c_str());
    glLinkProgram(program);
    // The shaders stay attached, so GL keeps them alive until the program itself is deleted.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        g_log.Print(LOG_RENDER, "GL: program refused: %s\n", log);
        glDeleteProgram(program);
        return p;
    }
    p->program = program;
    // Uniforms that the key left out, or that the compiler removed, come back as -1.
    auto u = [program](const char* name) { return glGetUniformLocation(program, name); };
    p->world = u("uWorld");
    p->view = u("uView");
    p->proj = u("uProj");
    p->screen = u("uScreen");
    for (int i = 0; i < GFX_MAX_CLIPPLANES; ++i)
        p->clip[i] = u(("uClip" + std::to_string(i)).c_str());
    p->matDiffuse = u("uMatDiffuse");
    p->matAmbient = u("uMatAmbient");
    p->matSpecular = u("uMatSpecular");
    p->matEmissive = u("uMatEmissive");
    p->matPower = u("uMatPower");
    p->ambient = u("uAmbient");
    p->lightDir = u("uLightDir");
    p->lightDiffuse = u("uLightDiffuse");
    p->lightSpecular = u("uLightSpecular");
    p->lightAmbient = u("uLightAmbient");
    p->fog = u("uFog");
    p->fogColour = u("uFogColour");
    p->tfactor = u("uTFactor");
    p->alphaRef = u("uAlphaRef");
    // The program must be current for glUniform1i. Sampler i reads texture unit i, and the program
    // is left bound on return.
    glUseProgram(program);
    for (int i = 0; i < key.stageCount; ++i) {
        GLint sampler = u(("uTex" + std::to_string(i)).c_str());
        if (sampler >= 0)
            glUniform1i(sampler, i);
    }
    return p;
}
