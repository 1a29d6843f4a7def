// Samplers and the fixed-function state objects. States own no Vulkan
// object: their description bytes are interned, and the id enters the
// pipeline keys.

#include "vulkan_resources.h"

namespace tovik::gfx::vulkan {
namespace {

// Appends eight bytes, one a field, in a fixed order, so the key needs no separators. A field
// added to BlendTargetDesc has to be appended here too, or two blends that differ in it would
// share an id.
void append_target(std::string& key, const BlendTargetDesc& t) {
    key += static_cast<char>(t.enable);
    key += static_cast<char>(t.src_color);
    key += static_cast<char>(t.dst_color);
    key += static_cast<char>(t.color_op);
    key += static_cast<char>(t.src_alpha);
    key += static_cast<char>(t.dst_alpha);
    key += static_cast<char>(t.alpha_op);
    key += static_cast<char>(t.write_mask);
}

}  // namespace

VkSamp::VkSamp(std::shared_ptr<Core> core, VkSampler sampler)
    : core_(std::move(core)), sampler_(sampler) {}

VkSamp::~VkSamp() {
    std::lock_guard lock(core_->mutex);
    core_->forget_resource(this);
    Core* c = core_.get();
    // The release may run after this object is gone, so the lambda takes the handle by value and
    // not `this`. The core goes in as a plain pointer: a shared one kept in the core's own list
    // would hold the core alive for ever.
    const VkSampler sampler = sampler_;
    core_->release_later([c, sampler] { c->fn.vkDestroySampler(c->device, sampler, nullptr); });
}

// There is no Vulkan object to release. The interned key and its id stay in the core, so an equal
// state made later gets the same id.
template <class Base, class Desc>
VkState<Base, Desc>::~VkState() {
    std::lock_guard lock(core_->mutex);
    core_->forget_resource(this);
}

// The destructor's body is in this file, so other files link against these instantiations; a
// further kind of state needs its own line.
template class VkState<BlendState, BlendDesc>;
template class VkState<DepthState, DepthDesc>;
template class VkState<RasterState, RasterDesc>;

// Equal keys share an id. Ids start at 1 and follow the map's size: with three keys stored, a
// fourth distinct key gets 4. This relies on entries staying in the map, since a removal would
// make a later id repeat one in use.
std::uint32_t intern_state(Core& core, const std::string& key) {
    auto found = core.state_ids.find(key);
    if (found != core.state_ids.end()) return found->second;
    const auto id = static_cast<std::uint32_t>(core.state_ids.size() + 1);
    core.state_ids.emplace(key, id);
    return id;
}

std::shared_ptr<VkBlend> create_vulkan_blend(const std::shared_ptr<Core>& core, const BlendDesc& desc) {
    // The three kinds share one map, and the leading letter keeps their keys apart. A blend key
    // has 1 + 1 + 2 * 8 = 18 bytes, a depth key 4 and a raster key 2.
    std::string key = "B";
    key += static_cast<char>(desc.two_targets);
    append_target(key, desc.targets[0]);
    append_target(key, desc.targets[1]);
    return std::make_shared<VkBlend>(core, desc, intern_state(*core, key));
}

std::shared_ptr<VkDepth> create_vulkan_depth(const std::shared_ptr<Core>& core, const DepthDesc& desc) {
    std::string key = "D";
    key += static_cast<char>(desc.test);
    key += static_cast<char>(desc.write);
    key += static_cast<char>(desc.compare);
    return std::make_shared<VkDepth>(core, desc, intern_state(*core, key));
}

std::shared_ptr<VkRaster> create_vulkan_raster(const std::shared_ptr<Core>& core,
                                               const RasterDesc& desc) {
    std::string key = "R";
    key += static_cast<char>(desc.wireframe);
    return std::make_shared<VkRaster>(core, desc, intern_state(*core, key));
}

std::shared_ptr<SamplerState> create_vulkan_sampler(const std::shared_ptr<Core>& core,
                                                    const SamplerDesc& desc, const char* label) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    switch (desc.filter) {
        case filter_point:
            info.magFilter = VK_FILTER_NEAREST;
            info.minFilter = VK_FILTER_NEAREST;
            info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
            break;
        // Smooth when magnified, nearest texel and nearest mip when minified.
        case filter_point_min_linear_mag:
            info.magFilter = VK_FILTER_LINEAR;
            info.minFilter = VK_FILTER_NEAREST;
            info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
            break;
        default:
            info.magFilter = VK_FILTER_LINEAR;
            info.minFilter = VK_FILTER_LINEAR;
            info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
            break;
    }
    const VkSamplerAddressMode mode =
        desc.clamp ? VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE : VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.addressModeU = mode;
    info.addressModeV = mode;
    info.addressModeW = mode;
    info.mipLodBias = 0.0f;
    info.minLod = 0.0f;
    // Vulkan wants maxLod >= minLod: a negative or NaN limit keeps mip 0.
    info.maxLod = desc.max_lod > 0.0f ? desc.max_lod : 0.0f;
    // Neither address mode reads outside the edge texels, so the border colour does not affect
    // sampling.
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    VkSampler sampler = VK_NULL_HANDLE;
    core->check_made(core->fn.vkCreateSampler(core->device, &info, nullptr, &sampler), label,
                     sampler,
                     [core](VkSampler made) { core->fn.vkDestroySampler(core->device, made, nullptr); });
    return std::make_shared<VkSamp>(core, sampler);
}

}  // namespace tovik::gfx::vulkan
