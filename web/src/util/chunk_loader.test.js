import { describe, expect, it, vi } from "vitest";
import { chunk_loader } from "./chunk_loader.js";

describe("chunk_loader", () => {
  it("imports once for callers that ask at the same time, and gives the module after", async () => {
    const module = { name: "chunk" };
    const import_chunk = vi.fn(async () => module);
    const chunk = chunk_loader(import_chunk);
    expect(chunk.loaded()).toBeNull();
    const [a, b] = await Promise.all([chunk.load(), chunk.load()]);
    expect([a, b, chunk.loaded()]).toEqual([module, module, module]);
    await chunk.load();
    expect(import_chunk).toHaveBeenCalledOnce();
  });

  it("a failed import is refused to its callers and tried again on the next call", async () => {
    const import_chunk = vi.fn().mockRejectedValueOnce(new Error("offline")).mockResolvedValueOnce({ ok: true });
    const chunk = chunk_loader(import_chunk);
    await expect(chunk.load()).rejects.toThrow("offline");
    expect(chunk.loaded()).toBeNull();
    await expect(chunk.load()).resolves.toEqual({ ok: true });
    expect(import_chunk).toHaveBeenCalledTimes(2);
  });
});
