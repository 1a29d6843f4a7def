#pragma once
// The network class of movable networked objects (class 0x4DFF50, the first
// 96 bytes of actors and other objects with health and a controller): built
// on the queued-message owner and the network object base. +64 health
// (float), byte +72 the object owns its transform component, byte +73 kind,
// +76 a word, +80 transform component, +84 owned block, +88 controller.
// A health change travels to the other consoles as the 20-byte health
// message (class 0x4E0EE0: byte +36 0 when sent, +40 object key, +44 health
// as a signed integer).

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kNetGameObjectClass = 0x4DFF50;
inline constexpr std::uint32_t kHealthMsgClass = 0x4E0EE0;
// The transform component classes: the plain one, and the node of the
// transform hierarchy built by 0x36FCF0.
inline constexpr std::uint32_t kTransformComponentClass = 0x4DF6A0;

std::uint32_t construct_net_game_object(LevelLoadMemory& memory, std::uint32_t object,
                                        std::uint32_t key_address, std::uint32_t kind,
                                        std::uint32_t word_address);
std::uint32_t destroy_net_game_object(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t object, std::uint32_t flags);
// Keeps the object's transform: hands the matrix to its component, makes a
// component when it has none (mode nonzero: a transform node), or drops a
// component that no longer takes transforms and hands the matrix to the
// object's entry 144.
void set_object_transform(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object,
                          std::uint32_t matrix, std::uint32_t mode);
// 0xFFFFFFFF without a controller, else the controller's entry 104.
std::uint32_t controller_query(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object);
// Stores the health as a float; in a network game and unless quiet, sends
// the health message to every peer from a message built at frame - 48.
void set_object_health(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object,
                       std::uint32_t health, std::uint32_t quiet, std::uint32_t frame);

std::uint32_t clone_health_msg(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message);
std::uint32_t destroy_health_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t message, std::uint32_t flags);
std::uint32_t pack_health_msg(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t message,
                              std::uint32_t key, std::uint32_t type_slot, std::uint32_t size,
                              std::uint32_t buffer);
// Applies a peer's health change quietly (so it is not sent back). 20.
std::uint32_t receive_health_msg(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t wire,
                                 std::uint32_t frame);

}  // namespace tovik::lan
