/*
 * Keeps a tree of entities consistent while it is built, numbered, reshaped and read back.
 * Attaching and detaching check their arguments, fix the links, ids and delegates, tell the
 * platform delegate, and then change the children or components vector. Because a delegate may
 * call back in between, loops that notify run over copies, and positions are looked up again
 * afterwards. Component changes travel the other way, from component to entity to platform
 * delegate, as small JSON objects. A generation counter shared by all trees tells whether a cached
 * largest id still holds.
 */
#include "template/model/zuf_entity.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <type_traits>

#include "platform/jsonmodel/json_model_mapper.h"
#include "platform/jsonmodel/model_macros.h"
#include "template/model/zuf_basic_transform.h"
#include "template/model/zuf_component.h"
#include "template/model/zuf_entity_identifier.h"
#include "template/model/zuf_screen_transform.h"

namespace {

using json = nlohmann::json;

// Counts changes of ids and children lists in every tree. Attaching entities
// one by one asks the root for its largest id each time; a value cached on
// the root at the current generation saves walking the whole tree.
std::atomic<std::uint64_t> gTreeGeneration{1};

// Relaxed order is enough because the number guards no other data. Trees used on different threads
// share the counter, so a change in one can outdate a cache in another, which costs an extra walk
// but gives no wrong id.
std::uint64_t treeGeneration() {
    return gTreeGeneration.load(std::memory_order_relaxed);
}

// Must follow each direct write to id_ or children_; without it maxEntityID could answer from an
// outdated cache and addChild could hand out ids already in use.
void treeChanged() {
    gTreeGeneration.fetch_add(1, std::memory_order_relaxed);
}

// Walks `root` and everything below it in pre-order. The walk holds what it
// visits, so a delegate that reshapes the tree during a visit cannot pull a
// node from under it.
template <typename Fn>
void forEachInSubtree(ZUFEntity& root, Fn&& visit) {
    visit(root);
    // Children are stacked in reverse so that the first one is popped first. For a root with
    // children A (holding A1) and B the stack goes [B, A], then [B, A1], which gives the order
    // root, A, A1, B. The list is read after the visit, so children added to an entity by its own
    // visit are walked too.
    std::vector<std::shared_ptr<ZUFEntity>> pending(root.children().rbegin(), root.children().rend());
    while (!pending.empty()) {
        std::shared_ptr<ZUFEntity> entity = std::move(pending.back());
        pending.pop_back();
        if (!entity) continue;
        visit(*entity);
        pending.insert(pending.end(), entity->children().rbegin(), entity->children().rend());
    }
}

// Read-only walk of `root` and everything below it, in no set order: nothing
// is called back, so plain pointers do, and leaves are never stacked.
template <typename Fn>
void visitSubtree(const ZUFEntity& root, Fn&& visit) {
    visit(root);
    std::vector<const ZUFEntity*> pending;
    // The stack holds entities whose children are still to be visited; each child is visited as
    // its parent's list is read.
    if (!root.children().empty()) pending.push_back(&root);
    while (!pending.empty()) {
        const ZUFEntity* entity = pending.back();
        pending.pop_back();
        for (const auto& child : entity->children()) {
            if (!child) continue;
            visit(*child);
            if (!child->children().empty()) pending.push_back(child.get());
        }
    }
}

// A reported value in JSON form, as the mapper writes it.
json reportedJSON(const ZUFValue& value) {
    // The type tests match exactly, so an alternative without a branch of its own falls through to
    // the plain json conversion at the end.
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return json();
            } else if constexpr (std::is_same_v<T, float>) {
                // json(v) would widen the float to a double, turning 0.1f into
                // 0.10000000149011612, so the mapper's own conversion is used.
                return jsonmodel::floatToJSON(v);
            } else if constexpr (std::is_same_v<T, std::shared_ptr<ZUFSerializable>>) {
                return v ? jsonmodel::toJSONObject(*v) : json();
            } else if constexpr (std::is_same_v<T, std::vector<std::shared_ptr<ZUFSerializable>>>) {
                return jsonmodel::toJSONObject(std::vector<std::shared_ptr<jsonmodel::Model>>(v.begin(), v.end()));
            } else {
                return json(v);
            }
        },
        value);
}

bool sameOwner(const std::weak_ptr<ZUFEntityRegisterSDKChangeMonitorDelegate>& held,
               const std::shared_ptr<ZUFEntityRegisterSDKChangeMonitorDelegate>& given) {
    // Compares owners, not addresses. An expired monitor therefore still differs from null and
    // from a new object that happens to reuse its address.
    return !held.owner_before(given) && !given.owner_before(held);
}

std::int64_t firstComponentID(std::int32_t entityId) {
    // Widened before multiplying: id 2147483647 gives 2147483647001, which would overflow 32 bits.
    return static_cast<std::int64_t>(entityId) * 1000 + 1;
}

}  // namespace

// ---- mapping ---------------------------------------------------------------

#define ZUF_ENTITY_PROPERTIES(P)                                       \
    P(std::int32_t, id, Id, 0)                                         \
    P(std::vector<std::shared_ptr<ZUFEntity>>, children, Children, {}) \
    P(std::vector<std::shared_ptr<ZUFComponent>>, components, Components, {})

const jsonmodel::ClassInfo& ZUFEntity::classInfo() {
    using Self = ZUFEntity;
    // info keeps a pointer to these rows, so they are static as well. The empty Property at the
    // end is left out of the count: three mapped rows make an array of 4, and 4 - 1 = 3.
    static const jsonmodel::Property rows[] = {ZUF_ENTITY_PROPERTIES(JSONMODEL_ROW_) jsonmodel::Property{}};
    static const jsonmodel::ClassInfo info{
        "ZUFEntity", nullptr, &ZUFEntity::makeBare, rows, sizeof(rows) / sizeof(rows[0]) - 1, nullptr};
    return info;
}

// Runs at static initialisation and passes the function's address; the tables inside classInfo are
// built on its first call, whichever code makes it.
static const jsonmodel::Registrar kZUFEntityRegistrar(&ZUFEntity::classInfo);

std::shared_ptr<jsonmodel::Model> ZUFEntity::makeBare() {
    // The constructor is private, so std::make_shared cannot reach it. Building a
    // shared_ptr<ZUFEntity> before the conversion to Model is what makes weak_from_this work
    // later.
    return std::shared_ptr<ZUFEntity>(new ZUFEntity());
}

const std::vector<std::string>& ZUFEntity::modelPropertyWhitelist() {
    static const std::vector<std::string> kNames{"id", "children", "components"};
    return kNames;
}

bool ZUFEntity::modelCustomTransformFromDictionary(const json&) {
    treeChanged();  // the mapper wrote the id and the children directly
    linkOwnChildrenAndComponents();
    return true;
}

// Goes one level deep: the children learn their parent, and this entity's components learn whom to
// report to. Ids are left as they were read.
void ZUFEntity::linkOwnChildrenAndComponents() {
    std::shared_ptr<ZUFEntity> self = weak_from_this().lock();
    if (!self) return;  // only ever made inside a shared_ptr
    for (const auto& child : children_) {
        if (child) child->parent_ = self;
    }
    for (const auto& component : Components(components_)) {
        if (!component) continue;
        component->setPlatformChangeDelegate(self);
        component->setRegisterSDKChangeMonitorDelegate(self);
    }
}

void ZUFEntity::linkSubtree() {
    forEachInSubtree(*this, [](ZUFEntity& entity) { entity.linkOwnChildrenAndComponents(); });
}

std::shared_ptr<ZUFEntity> ZUFEntity::copy() const {
    auto copied = std::static_pointer_cast<ZUFEntity>(jsonmodel::copyModel(*this));
    copied->linkSubtree();
    return copied;
}

void ZUFEntity::encodeWithCoder(foundation::KeyedArchiver& coder) const {
    jsonmodel::encodeWithCoder(*this, coder);
}

std::shared_ptr<ZUFEntity> ZUFEntity::initWithCoder(const foundation::KeyedUnarchiver& coder) {
    auto entity = std::static_pointer_cast<ZUFEntity>(makeBare());
    // A failed decode drops the half-made entity before anything is linked.
    if (!jsonmodel::decodeWithCoder(*entity, coder)) return nullptr;
    entity->linkSubtree();
    return entity;
}

// ---- making and numbering --------------------------------------------------

std::shared_ptr<ZUFEntity> ZUFEntity::init() {
    return initWithType(0);
}

std::shared_ptr<ZUFEntity> ZUFEntity::initWithType(std::int64_t kind) {
    auto entity = std::static_pointer_cast<ZUFEntity>(makeBare());
    auto identifier = std::make_shared<ZUFEntityIdentifier>();
    // addComponent sets the component's own number and entityId but not the identifier's id, so
    // that is given here.
    identifier->setId(entity->id_);
    entity->addComponent(identifier);
    if (kind == 0) entity->addComponent(std::make_shared<ZUFScreenTransform>());
    if (kind == 1) entity->addComponent(std::make_shared<ZUFBasicTransform>());
    return entity;
}

void ZUFEntity::setId(std::int32_t id) {
    id_ = id;
    // Comes before the components are told, so that a delegate asking for the largest id during
    // those reports gets a fresh answer.
    treeChanged();
    std::int64_t number = firstComponentID(id);
    // Runs over a copy because a setter's report may reach a delegate that changes components_.
    // Empty slots use up no number: for id 3 the list [A, null, B] gets 3001 and 3002.
    for (const auto& component : Components(components_)) {
        if (!component) continue;
        component->setComponentID(number++);
        component->setEntityId(id);
        if (auto* identifier = dynamic_cast<ZUFEntityIdentifier*>(component.get())) identifier->setId(id);
    }
}

std::int64_t ZUFEntity::generateNewComponentID() const {
    if (components_.empty()) return firstComponentID(id_);
    // Starting at 0 makes the answer 1 when the list holds nothing but empty slots or negative
    // numbers. Otherwise gaps stay open: 3001 and 3005 give 3006.
    std::int64_t largest = 0;
    for (const auto& component : components_) {
        if (component) largest = std::max(largest, component->componentID());
    }
    // A document may hold any number; the next one saturates instead of
    // wrapping.
    return largest == INT64_MAX ? INT64_MAX : largest + 1;
}

void ZUFEntity::refreshComponentsID() {
    // Closes gaps left by removals: for id 3, components numbered 3001 and 3004 become 3001 and
    // 3002.
    std::int64_t number = firstComponentID(id_);
    for (const auto& component : Components(components_)) {
        if (component) component->setComponentID(number++);
    }
}

// Counts this entity too, so a leaf answers 1; empty child slots are not counted.
std::int64_t ZUFEntity::subtreeSize() const {
    std::int64_t count = 0;
    visitSubtree(*this, [&](const ZUFEntity&) { ++count; });
    return count;
}

std::int32_t ZUFEntity::maxEntityID() const {
    // Read before the walk, so a change made meanwhile leaves the stored value marked as outdated.
    // The counter starts at 1, so the initial cachedMaxGeneration_ of 0 does not match it.
    const std::uint64_t generation = treeGeneration();
    if (cachedMaxGeneration_ == generation) return cachedMaxEntityID_;
    std::int32_t largest = id_;
    visitSubtree(*this, [&](const ZUFEntity& entity) { largest = std::max(largest, entity.id_); });
    cachedMaxEntityID_ = largest;
    cachedMaxGeneration_ = generation;
    return largest;
}

void ZUFEntity::setChildren(Children children) {
    children_ = std::move(children);
    treeChanged();
}

std::int32_t ZUFEntity::refreshEntityIDByMaxEntityID(std::int32_t m) {
    // Checked in 64 bits and before any id is written. With m = 2147483645 a subtree of 2 still
    // fits, ending at 2147483647, while one of 3 is refused.
    if (static_cast<std::int64_t>(m) + subtreeSize() > INT32_MAX) return -1;
    std::int32_t last = m;
    forEachInSubtree(*this, [&](ZUFEntity& entity) {
        if (last == INT32_MAX) return;  // the tree grew during the walk
        entity.setId(++last);
        // setId numbers a snapshot of the components; this pass numbers the list as it stands
        // after those reports.
        entity.refreshComponentsID();
    });
    return last;
}

// ---- children --------------------------------------------------------------

std::shared_ptr<ZUFEntity> ZUFEntity::childAtIndex(std::int32_t index) const {
    // The sign is tested first, because a negative index cast to size_t would become a huge
    // number.
    if (index < 0 || static_cast<std::size_t>(index) >= children_.size()) return nullptr;
    return children_[index];
}

std::int32_t ZUFEntity::indexForChild(const std::shared_ptr<ZUFEntity>& child) const {
    // Without this test a null argument would match an empty slot in children_.
    if (!child) return -1;
    auto it = std::find(children_.begin(), children_.end(), child);
    return it == children_.end() ? -1 : static_cast<std::int32_t>(it - children_.begin());
}

std::shared_ptr<ZUFEntity> ZUFEntity::rootEntity() {
    // A parent that has been destroyed ends the climb just as a missing one does, so its orphaned
    // child counts as a root.
    std::shared_ptr<ZUFEntity> root = shared_from_this();
    while (auto up = root->parent_.lock()) root = std::move(up);
    return root;
}

bool ZUFEntity::addChild(const std::shared_ptr<ZUFEntity>& child, std::int32_t index) {
    if (!child || child->parent_.lock()) return false;
    if (index < 0 || static_cast<std::size_t>(index) > children_.size()) return false;
    // A parentless child is a root: refusing this entity's own root keeps the
    // tree from becoming a cycle.
    std::shared_ptr<ZUFEntity> root = rootEntity();
    if (child.get() == this || child == root) return false;
    // The maximum is taken over the tree from its root, not just this branch, so the new ids clash
    // with none already there. It must be read before linking renumbers the child.
    const std::int32_t treeMax = root->maxEntityID();
    const std::int64_t added = child->subtreeSize();
    if (static_cast<std::int64_t>(treeMax) + added > INT32_MAX) return false;
    const std::uint64_t before = treeGeneration();
    linkChild(child, index, treeMax);
    // The delegate heard of the child before it is inserted and may have
    // changed the children meanwhile.
    const std::size_t at = std::min(static_cast<std::size_t>(index), children_.size());
    children_.insert(children_.begin() + at, child);
    treeChanged();
    // One generation per renumbered entity plus the insertion means nothing
    // else changed on the way: the subtree took treeMax + 1 .. treeMax + added.
    const std::uint64_t after = treeGeneration();
    // Example: with treeMax 7, a child subtree of 3 and generation 20 before, the three setId
    // calls and the insertion lead to 24 = 20 + 3 + 1. The subtree then holds 8, 9 and 10, and 10
    // is cached on the root. With any other count the cache is left alone and the next maxEntityID
    // walks the tree.
    if (after == before + static_cast<std::uint64_t>(added) + 1) {
        root->cachedMaxEntityID_ = static_cast<std::int32_t>(treeMax + added);
        root->cachedMaxGeneration_ = after;
    }
    return true;
}

void ZUFEntity::onAddChild(const std::shared_ptr<ZUFEntity>& child, std::int32_t index) {
    if (!child || child.get() == this) return;
    std::shared_ptr<ZUFEntity> root = rootEntity();
    if (child == root) return;
    linkChild(child, index, root->maxEntityID());
}

void ZUFEntity::linkChild(const std::shared_ptr<ZUFEntity>& child, std::int32_t index, std::int32_t treeMax) {
    child->parent_ = weak_from_this();
    // Renumbering precedes the handover of this tree's delegate, so the number changes are
    // reported to whatever delegate the child had before. This tree's delegate first hears of the
    // child below, with its final ids.
    child->refreshEntityIDByMaxEntityID(treeMax);
    child->setPlatformChangeDelegate(platformChangeDelegate_.lock());
    child->setRegisterSDKChangeMonitorDelegate(registerSDKChangeMonitorDelegate_.lock());
    if (auto delegate = platformChangeDelegate_.lock()) delegate->onZUFEntityPlatformAddEntity(*child, index, *this);
}

void ZUFEntity::onRemoveChild(const std::shared_ptr<ZUFEntity>& child) {
    if (!child) return;
    child->parent_.reset();
    child->setPlatformChangeDelegate(nullptr);
    child->setRegisterSDKChangeMonitorDelegate(nullptr);
    // Uses this entity's own delegate, since the child's has just been cleared. In removeChild and
    // removeAllChildren the child is still in children_ at this moment.
    if (auto delegate = platformChangeDelegate_.lock()) delegate->onZUFEntityPlatformRemoveEntity(*child);
}

bool ZUFEntity::removeChildAtIndex(std::int32_t index) {
    // An index out of range becomes a null child, which removeChild refuses.
    return removeChild(childAtIndex(index));
}

bool ZUFEntity::removeChild(const std::shared_ptr<ZUFEntity>& child) {
    if (indexForChild(child) < 0) return false;
    const std::shared_ptr<ZUFEntity> held = child;  // the caller's reference may be the slot itself
    onRemoveChild(held);
    // Searched again because the delegate told by onRemoveChild may have moved or removed entries;
    // an index found earlier could point at another child.
    auto it = std::find(children_.begin(), children_.end(), held);
    if (it != children_.end()) children_.erase(it);
    treeChanged();
    return true;
}

void ZUFEntity::removeAllChildren() {
    // The copy keeps the children alive and the loop valid if a delegate changes children_ during
    // the calls.
    for (const auto& child : Children(children_)) onRemoveChild(child);
    children_.clear();
    treeChanged();
}

bool ZUFEntity::removeTargetEntityRecursively(const std::shared_ptr<ZUFEntity>& target) {
    if (!target) return false;
    std::shared_ptr<ZUFEntity> holder;
    visitSubtree(*this, [&](const ZUFEntity& entity) {
        // The walk just remembers the first holder it meets. Removing the target here would change
        // a vector the walk is still iterating, so that waits until it has finished.
        if (!holder && entity.indexForChild(target) >= 0) {
            holder = std::const_pointer_cast<ZUFEntity>(entity.shared_from_this());
        }
    });
    return holder && holder->removeChild(target);
}

// ---- components ------------------------------------------------------------

std::shared_ptr<ZUFComponent> ZUFEntity::componentByType(const std::string& type) const {
    for (const auto& component : components_) {
        if (component && component->type() == type) return component;
    }
    return nullptr;
}

bool ZUFEntity::holdsComponent(const ZUFComponent* component) const {
    // Matches by address, so another component of the same type does not count as held.
    return std::any_of(components_.begin(), components_.end(),
                       [&](const std::shared_ptr<ZUFComponent>& held) { return held.get() == component; });
}

bool ZUFEntity::addComponent(const std::shared_ptr<ZUFComponent>& component) {
    if (!component || componentByType(component->type())) return false;
    // Runs before the push_back, so the new number is worked out from the components already held.
    onAddComponent(component);
    components_.push_back(component);
    return true;
}

void ZUFEntity::onAddComponent(const std::shared_ptr<ZUFComponent>& component) {
    if (!component) return;
    std::shared_ptr<ZUFEntity> self = shared_from_this();
    // Number and entityId are set before this entity becomes the component's delegate, so they are
    // not forwarded as property changes; the platform delegate gets one add notice instead.
    component->setComponentID(generateNewComponentID());
    component->setEntityId(id_);
    component->setPlatformChangeDelegate(self);
    component->setRegisterSDKChangeMonitorDelegate(self);
    if (auto delegate = platformChangeDelegate_.lock()) delegate->onZUFEntityPlatformAddComponent(*component, *this);
}

bool ZUFEntity::removeComponent(const std::shared_ptr<ZUFComponent>& component) {
    if (!component || !holdsComponent(component.get())) return false;
    const std::shared_ptr<ZUFComponent> held = component;  // may be the slot itself
    onRemoveComponent(held);
    // Looked up afresh, as the removal notice may have led the delegate to change components_.
    auto it = std::find(components_.begin(), components_.end(), held);
    if (it != components_.end()) components_.erase(it);
    return true;
}

bool ZUFEntity::removeComponentByType(const std::string& type) {
    // A component whose type string is empty can therefore be removed by pointer but not by type.
    if (type.empty()) return false;
    std::shared_ptr<ZUFComponent> component = componentByType(type);
    return component && removeComponent(component);
}

void ZUFEntity::removeAllComponents() {
    for (const auto& component : Components(components_)) onRemoveComponent(component);
    components_.clear();
}

void ZUFEntity::onRemoveComponent(const std::shared_ptr<ZUFComponent>& component) {
    if (!component) return;
    component->setPlatformChangeDelegate(nullptr);
    component->setRegisterSDKChangeMonitorDelegate(nullptr);
    if (auto delegate = platformChangeDelegate_.lock()) {
        delegate->onZUFEntityPlatformRemoveComponent(*component, *this);
    }
}

// ---- delegates -------------------------------------------------------------

void ZUFEntity::setPlatformChangeDelegate(const std::shared_ptr<ZUFEntityPlatformChangeDelegate>& delegate) {
    // Overwrites whatever delegate an entity below had; null clears the whole subtree.
    forEachInSubtree(*this, [&](ZUFEntity& entity) { entity.platformChangeDelegate_ = delegate; });
}

void ZUFEntity::setRegisterSDKChangeMonitorDelegate(
    const std::shared_ptr<ZUFEntityRegisterSDKChangeMonitorDelegate>& monitor) {
    // An entity that already has the monitor keeps it and passes nothing down.
    std::vector<std::shared_ptr<ZUFEntity>> pending{shared_from_this()};
    while (!pending.empty()) {
        std::shared_ptr<ZUFEntity> entity = std::move(pending.back());
        pending.pop_back();
        if (!entity || sameOwner(entity->registerSDKChangeMonitorDelegate_, monitor)) continue;
        // The order matters because the forwarding methods at the end read the stored monitor when
        // called: components unregister while the old one is still in place, and register once the
        // new one is. If the old monitor has expired, the first call does nothing.
        entity->registerComponentSDKChangeDelegate(false);
        entity->registerSDKChangeMonitorDelegate_ = monitor;
        entity->registerComponentSDKChangeDelegate(true);
        pending.insert(pending.end(), entity->children_.rbegin(), entity->children_.rend());
    }
}

void ZUFEntity::registerComponentSDKChangeDelegate(bool registering) {
    if (registerSDKChangeMonitorDelegate_.expired()) return;
    for (const auto& component : Components(components_)) {
        if (component) component->registerSDKChangeDelegate(registering);
    }
}

void ZUFEntity::onZUFComponentPlatformChange(ZUFComponentBase& component, const std::string& variableName,
                                             const ZUFValue& newValue) {
    auto delegate = platformChangeDelegate_.lock();
    // Returns before any JSON is built when nobody listens. Otherwise a change of "total_mass_" to
    // 2.5 is sent as {"total_mass_": 2.5}, one property per call.
    if (!delegate) return;
    json updated = json::object();
    updated[variableName] = reportedJSON(newValue);
    delegate->onZUFEntityPlatformUpdateComponent(component, updated, *this);
}

void ZUFEntity::onZUFComponentRegisterSDKComponentChangeMonitor(ZUFComponentBase& component) {
    // The monitor's interface takes a ZUFComponent, so a caller that is another kind of
    // ZUFComponentBase is ignored.
    auto* held = dynamic_cast<ZUFComponent*>(&component);
    auto monitor = registerSDKChangeMonitorDelegate_.lock();
    if (held && monitor) monitor->onZUFEntityRegisterSDKComponentChangeMonitor(*held);
}

void ZUFEntity::onZUFComponentUnregisterSDKComponentChangeMonitor(ZUFComponentBase& component) {
    auto* held = dynamic_cast<ZUFComponent*>(&component);
    // Locked for the length of the call, so the monitor cannot be destroyed while it is being
    // told.
    auto monitor = registerSDKChangeMonitorDelegate_.lock();
    if (held && monitor) monitor->onZUFEntityUnregisterSDKComponentChangeMonitor(*held);
}
