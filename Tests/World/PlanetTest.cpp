// Planets: placement at a hundredth of the distance, the 46-step halo ring with its lit side,
// the silhouette seen from inside, and the depth clear of the planet added last.
#include "Render/Camera.h"
#include "Render/RenderSettings.h"
#include "WorldFixture.h"
#include "World/Planet.h"

#include <array>
#include <cmath>

namespace {

// Records the halo's elements and quads and the depth clears.
class cHaloRender : public cFakeRender {
public:
    cHaloRender() { currentCamera = &camera; }
    ~cHaloRender() override { currentCamera = nullptr; }
    int Add2PointToBuffer(const tVector3& p0, const tPoint2&, const tVector3& p1, const tPoint2&, uint32_t c0,
                          uint32_t, int) override
    {
        elements.push_back({p0, p1, c0});
        return int(elements.size()) * 2 - 2;
    }
    int DrawIndexQuad(int a, int b, int c, int d) override
    {
        quads.push_back({a, b, c, d});
        return 1;
    }
    void ClearZBuffer() override { ++depthClears; }

    struct tElement {
        tVector3 inner, outer;
        uint32_t colour;
    };
    cCamera camera;
    std::vector<tElement> elements;
    std::vector<std::array<int, 4>> quads;
    int depthClears = 0;
};

class PlanetTest : public WorldTest {
protected:
    void SetUp() override
    {
        WorldTest::SetUp();
        loc = WithLocation();
        ASSERT_NE(loc, nullptr);
        render = std::make_unique<cHaloRender>();
        rdrawplanet = 1;
    }
    void TearDown() override
    {
        render.reset();
        rdrawplanet = 1;
        WorldTest::TearDown();
    }
    cObjPlanet* Add(float z, float radius, int colour)
    {
        loc->AddPlanet(0, 0, z, radius, colour, 2.0f, "cObjPlanet", "planet.x", "Halo", "Surface");
        return dynamic_cast<cObjPlanet*>(EntityByID(loc->lastPlanetID));
    }
    std::unique_ptr<cHaloRender> render;
    cLocation* loc = nullptr;
};

TEST_F(PlanetTest, StaysAtTheSkyAlongTheLineOfSight)
{
    cObjPlanet* p = Add(10000, 10, 0);
    ASSERT_NE(p, nullptr);
    p->Update(0.1f);
    EXPECT_NEAR(p->m_pos.z, 100.0f, 1e-3f);
    EXPECT_NEAR(p->scaledDist, 100.0f, 1e-3f);
    render->camera.eye = {50, 0, 0};
    p->Update(0.1f);
    EXPECT_NEAR(p->m_pos.x, 49.5f, 1e-3f);
    EXPECT_NEAR(p->m_pos.z, 100.0f, 1e-3f);
    EXPECT_NEAR(Vec3LengthSq(p->viewDir), 1.0f, 1e-5f);
    EXPECT_TRUE(p->planetFlags & cObjPlanet::PLANET_AXES_SET);
}

TEST_F(PlanetTest, HaloOf46StepsWithASaturatedLitSide)
{
    render->lightDirection = {1, 0, 0};  // light travelling along +x: the -x side is lit
    cObjPlanet* p = Add(10000, 10, int(0x80FF0000u));
    p->Update(0.0f);
    p->Draw();
    ASSERT_EQ(render->elements.size(), 47u) << "step 0 once more before the loop";
    ASSERT_EQ(render->quads.size(), 46u);
    EXPECT_EQ(render->quads[0], (std::array<int, 4>{0, 1, 3, 2})) << "the first quad joins step 0 to itself";
    uint32_t least = 0xFF, most = 0;
    for (const auto& e : render->elements) {
        uint32_t a = e.colour >> 24;
        least = std::min(least, a);
        most = std::max(most, a);
        EXPECT_EQ(e.colour & 0xFFFFFF, 0xFF0000u);
        // The ring lies on the silhouette circle: r sqrt(d^2 - r^2) / d from the axis.
        float rho = std::hypot(e.inner.x, e.inner.y) / (1.0f - 0.3f * 0.2f);
        EXPECT_NEAR(rho, 10.0f * std::sqrt(100.0f * 100.0f - 100.0f) / 100.0f, 1e-3f);
    }
    EXPECT_EQ(most, 0xFFu) << "the lit side saturates instead of wrapping";
    EXPECT_EQ(least, 0x80u + 21u) << "the dark side keeps a tenth of the light";
    EXPECT_EQ(render->depthClears, 1);

    // From inside the silhouette there is no ring and nothing turns into NaN.
    render->elements.clear();
    p->radius = 200;
    p->Draw();
    EXPECT_TRUE(render->elements.empty());
    render->camera.eye = {0, 0, 10000};  // at the anchor: no direction at all
    p->Update(0.0f);
    p->Draw();
    EXPECT_TRUE(render->elements.empty());
    EXPECT_FALSE(std::isnan(p->m_pos.x));
}

TEST_F(PlanetTest, OnlyTheLastPlanetClearsTheDepth)
{
    cObjPlanet* first = Add(10000, 10, 0);
    cObjPlanet* second = Add(20000, 10, 0);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->planetFlags & cObjPlanet::PLANET_LAST);
    EXPECT_TRUE(second->planetFlags & cObjPlanet::PLANET_LAST);
    first->Draw();
    EXPECT_EQ(render->depthClears, 0);
    second->Draw();
    EXPECT_EQ(render->depthClears, 1);
    rdrawplanet = 0;
    render->elements.clear();
    second->Draw();
    EXPECT_EQ(render->depthClears, 1);
    EXPECT_TRUE(render->elements.empty());

    // A class that is no planet makes nothing and moves no flag.
    loc->AddPlanet(0, 0, 1, 1, 0, 1, "cObjTarget", nullptr, nullptr, nullptr);
    loc->AddPlanet(0, 0, 1, 1, 0, 1, "NoSuchClass", nullptr, nullptr, nullptr);
    EXPECT_EQ(loc->lastPlanetID, second->m_objectID);
}

}  // namespace
