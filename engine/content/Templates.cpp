/*
 * Turns JSON object trees into inactive prototypes in a hidden scene, and copies prototypes or
 * live objects into running scenes. BuildNode makes the nodes while references gather in the
 * LoadContext, and ResolveRefs links them once the whole tree exists. A copy takes three passes:
 * CloneNode duplicates nodes and records old-to-new pairs, remap points the copied references at
 * the new objects, and Activate wakes them. Instantiate first looks in g_prepared for a copy that
 * stopped before the third pass. Depth, scratch, prepared copies and active scene are globals
 * without locks, so two threads must not work here at once.
 */
#include "engine/content/Templates.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <span>

#include "engine/content/Resources.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/math/MathTypes.h"

namespace stampede::engine {
namespace {
Scene* g_active = nullptr;
uint64_t g_activeId = 0; // the pointer alone would take a scene made where the active one lay for it
// Levels of BuildNode now open, across the templates that instances load on the way.
int g_buildDepth = 0;

// Counts by scope, so each early return in BuildNode also gives its level back.
struct DepthScope {
    DepthScope() { ++g_buildDepth; }
    ~DepthScope() { --g_buildDepth; }
};

// Levels of an already built tree (itself built within the bound, so this recursion is bounded).
int Height(const GameObject* go) {
    // A leaf has height 1: the maximum over no children stays 0 and the node itself adds one.
    int h = 0;
    for (Transform* ch : go->transform()->children())
        h = std::max(h, Height(ch->gameObject()));
    return h + 1;
}

// One copied component, kept until the whole copy exists: its references can be remapped only when
// the table knows every object they may point to.
struct Clone {
    const Component* src;
    Component* dst;
    const ComponentType* type;
};

// Copies one node and its subtree, parents before children, adding each object, transform and
// component to the remap table. References in the new components still need the remap pass in
// CopyRoots. The root's own active state is not applied here; Activate does that later.
GameObject* CloneNode(const GameObject* src, Transform* parent, Scene& scene, RemapTable& map, std::vector<Clone>& out) {
    GameObject* dst = scene.CreateGameObject(src->name, parent);
    // Begun before the first component is added, so the whole tree below is put together under a
    // root that is still under construction.
    if (!parent) {
        dst->BeginConstruction();
    }
    dst->tag = src->tag;
    dst->layer = src->layer;
    Transform* st = src->transform();
    dst->transform()->SetLocalPositionAndRotation(st->localPosition(), st->localRotation());
    dst->transform()->SetLocalScale(st->localScale());
    map.Add(src, dst);
    map.Add(st, dst->transform());
    auto& comps = src->components();
    // Room up front, rounded as growing one by one would leave it: a later reserve in play finds the same.
    dst->ReserveComponents(std::bit_ceil(comps.size()));
    // With 5 children this reserves 8 places. Leaves are skipped because bit_ceil(0) is 1, which
    // would reserve a place that is not needed.
    if (st->childCount() > 0) dst->transform()->ReserveChildren(int(std::bit_ceil(size_t(st->childCount()))));
    // Starts at 1 because the new object already has its own transform, which was filled and
    // mapped above.
    for (size_t i = 1; i < comps.size(); ++i) {
        const Component* c = comps[i].get();
        // Looks up the dynamic type, so a component held through its base pointer is created and
        // copied as what it really is.
        const ComponentType* type = ComponentTypes::Find(typeid(*c));
        if (!type) {
            Log::Error(Str("Instantiate: component ", typeid(*c).name(), " on \"", src->name,
                           "\" is not a registered type and was not copied"));
            continue;
        }
        auto nc = type->create();
        type->copy(*c, *nc);
        Component* raw = dst->AddComponent(std::move(nc), typeid(*c));
        map.Add(c, raw);
        out.push_back({c, raw, type});
    }
    for (Transform* ch : st->children()) CloneNode(ch->gameObject(), dst->transform(), scene, map, out);
    // Set after the children are in place. For a root it is left to Activate, since switching it
    // on now would come before its references are remapped.
    if (parent) dst->SetActive(src->activeSelf());
    return dst;
}

// Working memory of one CloneRoots call or one prepared copy. Here roots[i] is the copy of the
// i-th source, which CloneRoots relies on to pair each copy with its original.
struct CloneScratch {
    RemapTable map;
    std::vector<Clone> clones;
    std::vector<GameObject*> roots;
};
// Copies nest (an Awake may instantiate), so one scratch per level of nesting, kept for the next copy:
// a copy then allocates only the copy itself.
std::vector<std::unique_ptr<CloneScratch>> g_scratch;
size_t g_cloneDepth = 0;

// Claims the scratch at the current nesting level for as long as it lives. Acquire runs before the
// depth is raised, so the outermost copy takes slot 0 and a copy started from its Awake takes slot
// 1.
struct ScratchScope {
    CloneScratch& sc;
    ScratchScope() : sc(Acquire()) { ++g_cloneDepth; }
    ~ScratchScope() { --g_cloneDepth; }
    static CloneScratch& Acquire() {
        // The list holds pointers, so growing it for a nested copy does not move the scratch an
        // outer copy still has a reference to.
        if (g_scratch.size() <= g_cloneDepth) g_scratch.push_back(std::make_unique<CloneScratch>());
        CloneScratch& sc = *g_scratch[g_cloneDepth];
        // Emptied on taking rather than on leaving; the vectors keep their capacity across the
        // clear, so a later copy of like size reuses it.
        sc.map.Clear();
        sc.clones.clear();
        sc.roots.clear();
        return sc;
    }
};

// Parents first, so that a given position and rotation are applied under the final parent. They
// count only as a pair: if either is null, the pose is not touched.
void Place(GameObject* root, Transform* parent, const glm::vec3* pos, const glm::quat* rot) {
    if (parent) root->transform()->SetParent(parent, false);
    if (pos && rot) root->transform()->SetPositionAndRotation(*pos, *rot);
}

// Copies several roots with one remap table, so references between them survive. The copies are left
// under construction (inactive, nothing awoken) in sc.roots.
void CopyRoots(CloneScratch& sc, std::span<const GameObject* const> srcs, Transform* parent, Scene& scene,
               const glm::vec3* pos, const glm::quat* rot) {
    for (const GameObject* s : srcs) {
        GameObject* r = CloneNode(s, nullptr, scene, sc.map, sc.clones);
        Place(r, parent, pos, rot);
        sc.roots.push_back(r);
    }
    // Waits until every root is cloned, because a component in the first root may refer to an
    // object in the last.
    for (auto& c : sc.clones) c.type->remap(*c.dst, sc.map);
}

// Activation runs Awake and OnEnable, which may copy more (into the next scratch) or destroy the root.
void Activate(GameObject* copy, const GameObject* original) {
    // The Ref reads as null once the object is destroyed, so a root that its own Awake destroyed
    // is not touched again below.
    Ref<GameObject> root(copy);
    root->SetActive(original->activeSelf());
    if (root) root->EndConstruction();
}

// Answers the first copy.
GameObject* CloneRoots(std::span<const GameObject* const> srcs, Transform* parent, Scene& scene,
                       const glm::vec3* pos = nullptr, const glm::quat* rot = nullptr) {
    ScratchScope scope;
    CloneScratch& sc = scope.sc;
    CopyRoots(sc, srcs, parent, scene, pos, rot);
    GameObject* first = sc.roots.empty() ? nullptr : sc.roots[0];
    // Begins after all roots are copied and remapped, so an Awake in the first root already finds
    // its references into the others. Copies made meanwhile use another scratch, which leaves
    // sc.roots unchanged under this loop.
    for (size_t i = 0; i < sc.roots.size(); ++i) Activate(sc.roots[i], srcs[i]);
    return first;
}

// Copies made ahead of need, per original and scene, handed out first made first.
struct PreparedSet {
    Ref<GameObject> original;
    Scene* scene = nullptr;
    std::vector<Ref<GameObject>> copies;
    size_t next = 0;
};
std::vector<PreparedSet> g_prepared;

// The result points into g_prepared and is invalid as soon as an entry is added or erased.
PreparedSet* FindPrepared(const GameObject* original, const Scene* scene) {
    for (PreparedSet& p : g_prepared)
        if (p.original.get() == original && p.scene == scene) return &p;
    return nullptr;
}

// Hands out the oldest copy still alive, or null when there is none. With three copies of which
// the second was destroyed, the first call gives copy 0, the second skips 1 and gives 2, and the
// set is then erased, so a third call finds nothing and the caller clones afresh.
GameObject* TakePrepared(const GameObject* original, Scene& scene) {
    if (g_prepared.empty()) return nullptr;
    PreparedSet* set = FindPrepared(original, &scene);
    if (!set) return nullptr;
    GameObject* copy = nullptr;
    while (!copy && set->next < set->copies.size()) copy = set->copies[set->next++].get();
    // The set's index is its distance from the start of the vector. After the erase `set` must not
    // be used.
    if (set->next >= set->copies.size()) g_prepared.erase(g_prepared.begin() + (set - g_prepared.data()));
    return copy;
}

// A prepared copy has been cloned and remapped already, so it needs just placing and activating;
// the other path does all the steps at once. Callers pass a non-null original.
GameObject* InstantiateIn(Scene& scene, const GameObject* original, Transform* parent, const glm::vec3* pos,
                          const glm::quat* rot) {
    if (GameObject* copy = TakePrepared(original, scene)) {
        if (!parent) scene.MoveRootBefore(copy, nullptr); // last, as a fresh root
        Place(copy, parent, pos, rot);
        Activate(copy, original);
        return copy;
    }
    return CloneRoots({&original, 1}, parent, scene, pos, rot);
}

glm::vec3 ReadVec3(const Json& j, const char* key, glm::vec3 def, LoadContext& ctx) {
    auto it = j.find(key);
    if (it == j.end()) return def;
    PathScope s(ctx, std::string(key));
    // A single number fills all three parts, so a scale of 2 means (2, 2, 2).
    if (it->is_number()) return glm::vec3(it->get<float>());
    glm::vec3 v = def;
    ReadValue(*it, v, ctx);
    return v;
}

// Touches only what the node names. On an instance, the name, tag, layer and transform copied from
// the template therefore stand unless they are given here.
void ApplyNodeHeader(const Json& j, GameObject* go, LoadContext& ctx) {
    if (auto it = j.find("name"); it != j.end()) {
        PathScope s(ctx, "name");
        ReadValue(*it, go->name, ctx);
    }
    if (auto it = j.find("tag"); it != j.end()) {
        PathScope s(ctx, "tag");
        ReadValue(*it, go->tag, ctx);
    }
    if (auto it = j.find("layer"); it != j.end()) {
        PathScope s(ctx, "layer");
        // A layer may be given by name or by number. A number must lie from 0 to kCount - 1; a bad
        // value of either kind is reported and the layer stays as it was.
        if (it->is_string()) {
            int l = Layers::NameToLayer(it->get<std::string>());
            if (l < 0) ctx.Error("unknown layer \"" + it->get<std::string>() + "\"");
            else go->layer = l;
        } else {
            int l = 0;
            ReadValue(*it, l, ctx);
            if (l < 0 || l >= Layers::kCount) ctx.Error("layer out of range");
            else go->layer = l;
        }
    }
    if (auto it = j.find("transform"); it != j.end()) {
        PathScope s(ctx, "transform");
        if (!it->is_object()) {
            ctx.Error("expected an object with position, rotation and scale");
        } else {
            Transform* t = go->transform();
            // The current value serves as the default, so a transform that gives just a scale
            // keeps its position and rotation.
            t->SetLocalPosition(ReadVec3(*it, "position", t->localPosition(), ctx));
            if (auto r = it->find("rotation"); r != it->end()) {
                PathScope rs(ctx, "rotation");
                glm::quat q = t->localRotation();
                ReadValue(*r, q, ctx);
                t->SetLocalRotation(q);
            }
            t->SetLocalScale(ReadVec3(*it, "scale", t->localScale(), ctx));
        }
    }
}

// Shared by new components and overrides. Without an "enabled" key the component keeps its state,
// which matters for an override of a component the template has disabled.
void ReadComponentFields(const Json& cj, Component& c, const ComponentType& type, LoadContext& ctx) {
    type.load(c, cj, ctx);
    if (auto e = cj.find("enabled"); e != cj.end()) {
        bool on = true;
        PathScope s(ctx, "enabled");
        ReadValue(*e, on, ctx);
        c.SetEnabled(on);
    }
}

// Builds one node and, through itself, its children. Each nullptr return comes before anything is
// created for the node, so a refused node leaves no partial object. Later errors go to ctx and
// building goes on, so one run can report several of them.
GameObject* BuildNode(const Json& j, Transform* parent, Scene& scene, LoadContext& ctx) {
    DepthScope depth;
    if (g_buildDepth > Templates::kMaxDepth) {
        ctx.Error(Str("objects nest deeper than ", Templates::kMaxDepth, " levels (children and instances)"));
        return nullptr;
    }
    if (!j.is_object()) {
        ctx.Error("expected an object node");
        return nullptr;
    }
    GameObject* go = nullptr;
    if (auto inst = j.find("instance"); inst != j.end()) {
        PathScope s(ctx, "instance");
        if (!inst->is_string()) {
            ctx.Error("expected a template name");
            return nullptr;
        }
        GameObject* proto = Resources::Load(inst->get<std::string>());
        if (!proto) {
            ctx.Error("cannot load template \"" + inst->get<std::string>() + "\"");
            return nullptr;
        }
        // The node itself is already counted in g_buildDepth and is also the top level of the
        // template, hence the -1. At depth 60 a template of height 5 gives 59 + 5 = 64 and fits;
        // height 6 gives 65 and is refused.
        if (g_buildDepth - 1 + Height(proto) > Templates::kMaxDepth) {
            ctx.Error(Str("template \"", inst->get<std::string>(), "\" nests too deep here: objects may nest ",
                          Templates::kMaxDepth, " levels (children and instances)"));
            return nullptr;
        }
        const GameObject* src = proto;
        go = CloneRoots({&src, 1}, parent, scene);
    } else {
        go = scene.CreateGameObject("GameObject", parent);
        // Needed for a fresh root alone: a child is built beneath a root that is already under
        // construction.
        if (!parent) go->BeginConstruction();
    }
    // Comes after the instance is copied, so the node's own values win over the template's.
    ApplyNodeHeader(j, go, ctx);

    if (auto comps = j.find("components"); comps != j.end()) {
        PathScope s(ctx, "components");
        if (!comps->is_array()) ctx.Error("expected an array of components");
        else
            for (size_t i = 0; i < comps->size(); ++i) {
                PathScope si(ctx, i);
                const Json& cj = (*comps)[i];
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
                    ctx.Error("expected a component object with a \"type\"");
                    continue;
                }
                std::string typeName = cj["type"].get<std::string>();
                const ComponentType* type = ComponentTypes::Find(typeName);
                if (!type) {
                    ctx.Error("unknown component type \"" + typeName + "\"");
                    continue;
                }
                auto c = type->create();
                // Added to the object before its fields are read. On an instance these components
                // come in addition to the template's; changing an existing one is done by
                // "overrides".
                Component* raw = go->AddComponent(std::move(c), *type->type);
                ReadComponentFields(cj, *raw, *type, ctx);
            }
    }
    // Field overrides on copied templates: {"TypeName": {...}} or {"Child/Path:TypeName": {...}}.
    if (auto ov = j.find("overrides"); ov != j.end()) {
        PathScope s(ctx, "overrides");
        for (auto it = ov->begin(); it != ov->end(); ++it) {
            PathScope sk(ctx, it.key());
            std::string key = it.key();
            // Splits at the last colon: "Body/Arm:Light" gives the path "Body/Arm" and the type
            // "Light", while a key without a colon names a type on this node.
            size_t colon = key.rfind(':');
            std::string path = colon == std::string::npos ? "" : key.substr(0, colon);
            std::string typeName = colon == std::string::npos ? key : key.substr(colon + 1);
            Transform* t = path.empty() ? go->transform() : go->transform()->Find(path);
            const ComponentType* type = ComponentTypes::Find(typeName);
            Component* target = nullptr;
            if (t && type)
                for (auto& c : t->gameObject()->components())
                    if (typeid(*c) == *type->type) {
                        target = c.get();
                        break;
                    }
            if (!target) {
                ctx.Error("no component \"" + typeName + "\" at \"" + path + "\" to override");
                continue;
            }
            ReadComponentFields(it.value(), *target, *type, ctx);
        }
    }
    if (auto ch = j.find("children"); ch != j.end()) {
        PathScope s(ctx, "children");
        if (!ch->is_array()) ctx.Error("expected an array of children");
        else
            for (size_t i = 0; i < ch->size(); ++i) {
                PathScope si(ctx, i);
                // The result is not needed: a child that fails is left out with its error in ctx,
                // and its siblings are still built.
                BuildNode((*ch)[i], go->transform(), scene, ctx);
            }
    }
    // Applied last, when components, overrides and children are all in place.
    if (auto a = j.find("active"); a != j.end()) {
        bool on = true;
        PathScope s(ctx, "active");
        ReadValue(*a, on, ctx);
        go->SetActive(on);
    }
    return go;
}

// "#A/B:Type", "#.:Type", "#.", "template:Name" or "template:Name:Type".
Object* ResolvePath(const std::string& full, bool wantsComponent, const std::vector<GameObject*>& bases,
                    bool scene, std::string& why) {
    std::string path = full;
    std::string typeName;
    GameObject* target = nullptr;
    auto splitType = [&](std::string& p) {
        size_t colon = p.rfind(':');
        if (colon != std::string::npos) {
            typeName = p.substr(colon + 1);
            p = p.substr(0, colon);
        }
    };
    if (path.rfind("template:", 0) == 0) {
        // Drops the 9 characters of "template:". From "template:Tree:Light" that leaves
        // "Tree:Light", which splits into the template "Tree" and the type "Light".
        std::string rest = path.substr(9);
        splitType(rest);
        target = Resources::Load(rest);
        if (!target) {
            why = "no template \"" + rest + "\"";
            return nullptr;
        }
    } else if (!path.empty() && path[0] == '#') {
        std::string rest = path.substr(1);
        splitType(rest);
        if (scene) {
            // First segment names a root of the scene.
            size_t slash = rest.find('/');
            // For "#A/B" the first segment is "A" and "B" is searched below it. Without a slash
            // the whole rest is the root's name. Among roots of equal name the first wins.
            std::string first = rest.substr(0, slash);
            for (GameObject* b : bases)
                if (b->name == first) {
                    target = b;
                    break;
                }
            if (target && slash != std::string::npos) {
                Transform* t = target->transform()->Find(rest.substr(slash + 1));
                target = t ? t->gameObject() : nullptr;
            }
        } else if (!bases.empty()) {
            Transform* t = (rest.empty() || rest == ".") ? bases[0]->transform() : bases[0]->transform()->Find(rest);
            target = t ? t->gameObject() : nullptr;
        }
        if (!target) {
            why = "no object at \"" + full + "\"";
            return nullptr;
        }
    } else {
        why = "a reference starts with '#' or \"template:\"";
        return nullptr;
    }
    if (!typeName.empty()) {
        const ComponentType* type = ComponentTypes::Find(typeName);
        // Answered before the registry result is checked, so a Transform reference does not depend
        // on that type being registered.
        if (typeName == "Transform") return target->transform();
        if (!type) {
            why = "unknown component type \"" + typeName + "\"";
            return nullptr;
        }
        for (auto& c : target->components())
            if (typeid(*c) == *type->type) return c.get();
        why = "no component \"" + typeName + "\" on \"" + target->name + "\"";
        return nullptr;
    }
    (void)wantsComponent;
    return target;
}

// Must run after the tree is complete, since a reference may name an object that comes later in
// the JSON. A reference that fails is logged and the rest are still tried; the result is false if
// one or more failed.
bool ResolveRefs(LoadContext& ctx, const std::vector<GameObject*>& bases, bool scene) {
    bool ok = true;
    auto pending = std::move(ctx.pendingRefs);
    // A moved-from vector has no specified content, so this makes the list in ctx surely empty.
    ctx.pendingRefs.clear();
    for (auto& p : pending) {
        std::string why;
        Object* o = ResolvePath(p.path, p.wantsComponent, bases, scene, why);
        bool assigned = false;
        if (o) {
            assigned = p.assign(o);
            // A plain object path for a component field picks that object's component of the field's type.
            if (!assigned && p.wantsComponent)
                if (auto* go = dynamic_cast<GameObject*>(o))
                    for (auto& c : go->components())
                        if (p.assign(c.get())) {
                            assigned = true;
                            break;
                        }
            if (!assigned) why = "\"" + p.path + "\" has the wrong type for this field";
        }
        if (!assigned) {
            std::string line = p.where + ": " + why;
            Log::Error(line);
            ok = false;
        }
    }
    return ok;
}
} // namespace

Scene& Templates::PrototypeScene() {
    // Kept for the whole process and never torn down at exit: prototypes hold nothing external.
    static Scene* s = new Scene("Prototypes", false);
    return *s;
}

// References are linked before construction ends. One that cannot be resolved is logged but does
// not cost the prototype, which is still returned.
GameObject* Templates::BuildPrototype(const Json& j, LoadContext& ctx) {
    GameObject* root = BuildNode(j, nullptr, PrototypeScene(), ctx);
    if (!root) return nullptr;
    ResolveRefs(ctx, {root}, false);
    root->EndConstruction();
    return root;
}

GameObject* Templates::BuildScenePrototype(const Json& j, const std::string& sceneName, LoadContext& ctx) {
    // The type is tested first because find is meaningful on an object; otherwise end() stands for
    // "not found".
    auto objs = j.is_object() ? j.find("objects") : j.end();
    if (!j.is_object() || objs == j.end() || !objs->is_array()) {
        ctx.Error("expected {\"objects\": [...]}");
        return nullptr;
    }
    // One hidden container holds the roots so references between them resolve.
    GameObject* container = PrototypeScene().CreateGameObject("scene:" + sceneName);
    container->BeginConstruction();
    {
        PathScope s(ctx, "objects");
        for (size_t i = 0; i < objs->size(); ++i) {
            PathScope si(ctx, i);
            BuildNode((*objs)[i], container->transform(), PrototypeScene(), ctx);
        }
    }
    std::vector<GameObject*> bases;
    // Gathered from the container and not from the build results, so nodes that failed are simply
    // absent.
    for (Transform* t : container->transform()->children()) bases.push_back(t->gameObject());
    ResolveRefs(ctx, bases, true);
    return container;
}

void Templates::ActivateScenePrototype(GameObject* container, Scene& scene) {
    if (!container) return;
    std::vector<const GameObject*> srcs;
    for (Transform* t : container->transform()->children()) srcs.push_back(t->gameObject());
    // One call for all roots, so they share a remap table and references from one root to another
    // lead to the copies. The container itself is not copied.
    CloneRoots(srcs, nullptr, scene);
}

bool Templates::BuildSceneObjects(const Json& j, Scene& scene, LoadContext& ctx) {
    GameObject* container = BuildScenePrototype(j, scene.name(), ctx);
    if (!container) return false;
    // The container is a throwaway prototype, so it is destroyed once its children have been
    // copied. A false result does not mean an empty scene: objects that could be read are there
    // even when others had errors.
    ActivateScenePrototype(container, scene);
    DestroyImmediate(container);
    return ctx.ok();
}

void Templates::ClearPrototypes() {
    auto& s = PrototypeScene();
    while (!s.roots().empty()) DestroyImmediate(s.roots().back().get());
}

namespace {
// The parent's scene takes precedence over the active one. A null original gives null without a
// log line; having no scene is logged.
Scene* SceneFor(const GameObject* original, Transform* parent) {
    if (!original) return nullptr;
    Scene* scene = parent ? parent->gameObject()->scene() : ActiveScene();
    if (!scene) Log::Error("Instantiate: there is no active scene");
    return scene;
}
} // namespace

GameObject* Instantiate(const GameObject* original, Transform* parent) {
    Scene* scene = SceneFor(original, parent);
    return scene ? InstantiateIn(*scene, original, parent, nullptr, nullptr) : nullptr;
}

GameObject* Instantiate(const GameObject* original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
    Scene* scene = SceneFor(original, parent);
    return scene ? InstantiateIn(*scene, original, parent, &position, &rotation) : nullptr;
}

// Adds to the copies already waiting for this original and scene, if there are some. Each copy is
// cloned and remapped but not passed to Activate, so no Awake runs until InstantiateIn hands it
// out. A scene that is not running gets none.
int PrepareCopies(const GameObject* original, Scene& scene, int count, void (*made)(GameObject&)) {
    if (!original || count <= 0 || !scene.running()) return 0;
    PreparedSet* set = FindPrepared(original, &scene);
    if (!set) {
        g_prepared.push_back({Ref<GameObject>(const_cast<GameObject*>(original)), &scene, {}, 0});
        set = &g_prepared.back();
    }
    set->copies.reserve(set->copies.size() + size_t(count));
    int n = 0;
    for (; n < count; ++n) {
        // A scratch per copy, cleared on taking, so the table holds just this copy's pairs when
        // its references are remapped.
        ScratchScope scope;
        CopyRoots(scope.sc, {&original, 1}, nullptr, scene, nullptr, nullptr);
        if (scope.sc.roots.empty()) break;
        GameObject* copy = scope.sc.roots[0];
        // Among the roots the oldest copy stays last: copies are handed out oldest first, and each then
        // leaves the roots from the back instead of from the middle of hundreds.
        if (!set->copies.empty()) scene.MoveRootBefore(copy, set->copies.back().get());
        // The list runs against the root order: after three copies it holds 1, 2, 3 while the
        // roots stand 3, 2, 1.
        set->copies.emplace_back(copy);
        if (made) made(*copy);
    }
    return n;
}

int PreparedCopies(const GameObject* original, const Scene& scene) {
    const PreparedSet* set = FindPrepared(original, &scene);
    if (!set) return 0;
    int n = 0;
    // Spent entries lie before `next`, and copies destroyed while waiting are not counted.
    for (size_t i = set->next; i < set->copies.size(); ++i) n += set->copies[i] ? 1 : 0;
    return n;
}

void DropPreparedCopies(const GameObject* original, const Scene& scene) {
    PreparedSet* set = FindPrepared(original, &scene);
    if (!set) return;
    // The copies are taken out and the set erased before the first is destroyed, so code reached
    // from a destruction finds no half-dropped set. `next` is saved first because the erase
    // invalidates `set`.
    std::vector<Ref<GameObject>> left = std::move(set->copies);
    const size_t from = set->next;
    g_prepared.erase(g_prepared.begin() + (set - g_prepared.data()));
    for (size_t i = from; i < left.size(); ++i) DestroyImmediate(left[i].get());
}

// The chosen scene counts only while it is still loaded; otherwise the choice is forgotten and the
// last loaded scene answers. The id is read from the loaded scene, so a stale g_active is compared
// but not followed.
Scene* ActiveScene() {
    if (g_active) {
        for (Scene* s : Scene::Loaded())
            if (s == g_active && s->id() == g_activeId) return g_active;
        g_active = nullptr;
    }
    auto& loaded = Scene::Loaded();
    return loaded.empty() ? nullptr : loaded.back();
}
// Null withdraws the choice, after which ActiveScene answers the last loaded scene.
void SetActiveScene(Scene* s) {
    g_active = s;
    g_activeId = s ? s->id() : 0;
}

} // namespace stampede::engine
