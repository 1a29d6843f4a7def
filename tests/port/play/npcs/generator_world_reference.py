"""A model of the level's spawn generators, run over the scenario of
generator_world_reference_test_posix.cpp: 600 frames of three generators,
every float in numpy float32. Compares its log with the one the program wrote
(argument 1) and prints the first difference."""

import math
import sys

import numpy as np

F = np.float32

NODES = [(F(0), F(0), F(0)), (F(20), F(0), F(0)), (F(40), F(0), F(0)), (F(0), F(30), F(0))]
NODE_IDS = [10, 11, 12, 13]
LEVEL_LIMIT = 6
SLACK = F(1.0 - math.cos(0.87266463))


class Gen:
    def __init__(self, gid, node_ids, alive, pulse, interval, reset, enabled):
        self.id = gid
        self.enabled = enabled
        self.present = 0
        self.nodes = [NODE_IDS.index(n) if n in NODE_IDS else -1 for n in node_ids]
        self.interval = F(interval)
        self.max_alive = alive
        self.max_pulse = pulse
        self.min_sq = F(256.0)
        self.timer = F(interval)
        self.pulse = 0
        self.cursor = 0
        self.last = 0
        self.paused = 0
        self.reset = reset
        self.spawned = []   # (actor, key)
        self.pending = []

    def active(self):
        return self.enabled and self.present


class Npc:
    def __init__(self, key, born, pos):
        self.key = key
        self.enabled = True
        self.life = 0
        self.born = born
        self.pos = pos


class Model:
    def __init__(self):
        self.gens = [Gen(1, [10, 11, 12], 2, 5, 1.5, 0, 1),
                     Gen(2, [13, 11], 3, 3, 0.5, 1, 0),
                     Gen(3, [12], 1, 100, 2.0, 0, 1)]
        self.npcs = {}
        self.log = []
        self.frame = 0
        self.player_x = F(0)
        self.next_actor = 1

    def resolves(self, entry):
        actor, key = entry
        return actor != 0 and self.npcs[actor].key == key

    # The bookkeeping of a generator's NPCs outside network games.
    def tick_generator(self, g):
        i = 0
        while i < len(g.spawned):
            entry = g.spawned[i]
            if not self.resolves(entry):
                i += 1
                continue
            actor = entry[0]
            for j, p in enumerate(g.pending):
                if p[0] == actor and self.resolves(p):
                    self.log.append("notice %d" % actor)
                    del g.pending[j]
                    break
            npc = self.npcs[actor]
            if g.active() and not npc.enabled:
                if actor % 3 == 0:   # the controller lets it wake
                    self.log.append("activate %d" % actor)
                    npc.enabled = True
            elif not g.active() and npc.enabled:
                self.log.append("deactivate %d" % actor)
                npc.enabled = False
            if not npc.enabled:
                if npc.life not in (2, 3) and not g.reset:
                    g.pulse -= 1
                del g.spawned[i]
                self.log.append("unregister %d" % actor)
                self.log.append("drop %d" % actor)
                if actor % 2 == 0:
                    self.log.append("release %d" % actor)
                continue
            i += 1
        if g.reset and not g.active():
            if g.spawned:
                return
            g.pulse = 0
        if not g.spawned and g.pending:
            g.pending = []

    def spawn_test(self, g, node):
        nx, ny, nz = node
        for actor, _ in g.spawned:
            n = self.npcs[actor]
            dx, dy, dz = nx - n.pos[0], ny - n.pos[1], nz - n.pos[2]
            if n.life != 3 and dx * dx + dy * dy + dz * dz < F(9):
                return 0
        dx, dy, dz = nx - self.player_x, ny - F(5), nz - F(0)
        if g.min_sq > dx * dx + dy * dy + dz * dz:
            return 0
        return None

    def view_test(self, node):
        def fl(v):
            v = F(v)
            if not np.isfinite(v):
                raise RuntimeError("non-finite")
            return v
        cam = (self.player_x, F(5), F(2))
        fwd = (F(1), F(0), F(0))
        dx = fl(node[0] - cam[0])
        dy = fl(node[1] - cam[1])
        length = fl(fl(dx * dx) + fl(dy * dy))
        if length == 0:
            raise RuntimeError("VRSQRT")
        r = fl(F(1) / fl(np.sqrt(np.abs(length))))
        dot = fl(fl(fl(dx * r) * fwd[0]) + fl(fl(dy * r) * fwd[1]))
        if fl(SLACK + dot) < F(1):
            return 1
        return 1 if self.frame % 3 != 0 else 0

    def spawn_step(self, g, dt):
        g.timer = F(g.timer + dt)
        live = sum(1 for a, _ in g.spawned if self.npcs[a].life != 3)
        if g.paused:
            return
        level = sum(1 for n in self.npcs.values() if n.enabled and n.life == 0)
        if level >= LEVEL_LIMIT:
            return
        if (not g.enabled or g.pulse >= g.max_pulse or g.interval >= g.timer
                or live >= g.max_alive):
            return
        g.cursor = (g.cursor + 1) % len(g.nodes)
        node = g.nodes[g.cursor]
        first = self.spawn_test(g, NODES[node])
        answer = first if first is not None else self.view_test(NODES[node])
        self.log.append("test %d node %d %d" % (g.id, node, answer))
        if answer != 1:
            if answer == 0 and g.cursor == g.last:
                g.timer = F(g.interval - F(1.0))
            return
        actor = self.next_actor
        self.next_actor += 1
        self.npcs[actor] = Npc(1000 + actor, self.frame, NODES[node])
        self.log.append("spawn %d actor %d node %d cursor %d" % (g.id, actor, node, g.cursor))
        g.spawned.append((actor, 1000 + actor))
        g.pending.append((actor, 1000 + actor))
        g.pulse += 1
        g.timer = F(0)
        g.last = g.cursor

    def run(self):
        for g in self.gens:
            g.present = 1
        a, b, c = self.gens
        dt = F(1.0) / F(30.0)
        for frame in range(600):
            self.frame = frame
            self.player_x = F(frame) * F(0.125) - F(10)
            for actor, n in self.npcs.items():
                age = frame - n.born
                if actor % 2 == 1 and age == 90:
                    n.life = 3
                if actor % 2 == 1 and age == 150:
                    n.enabled = False
                if actor % 2 == 0 and age == 120:
                    n.enabled = False
            if frame == 100:
                b.enabled = 1
            if frame == 200:
                c.paused = 1
            if frame == 250:
                c.paused = 0
            if frame == 300:
                a.present = 0
            if frame == 400:
                a.present = 1
            if frame == 450:
                b.pulse = 0
            if frame == 500:
                c.min_sq = F(2.0) * F(2.0)
            if frame == 520:
                b.enabled = 0
            for g in self.gens:
                self.tick_generator(g)
                if g.active():
                    self.spawn_step(g, dt)
            for g in self.gens:
                self.log.append(
                    "frame %d gen %d pulse %d timer %08x cursor %d last %d spawned %d pending %d"
                    % (frame, g.id, g.pulse, int(np.array(g.timer, dtype=np.float32).view(np.uint32)),
                       g.cursor, g.last, len(g.spawned), len(g.pending)))
        return self.log


def main():
    with open(sys.argv[1]) as f:
        program = f.read().splitlines()
    model = Model().run()
    for i, (got, want) in enumerate(zip(program, model)):
        if got != want:
            print("line %d: program %r, model %r" % (i + 1, got, want))
            sys.exit(1)
    if len(program) != len(model):
        print("program %d lines, model %d lines" % (len(program), len(model)))
        sys.exit(1)


if __name__ == "__main__":
    main()
