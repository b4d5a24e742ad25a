import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { api_client } from "../api/api_client.js";
import { fake_adapter } from "../test_support/fake_http.js";
import { decode_png, png_images, two_colour_png } from "../test_support/png_images.js";
import { resize_image } from "./resize_image.js";
import { upload_profile_image } from "./upload_profile_image.js";

const pixel = (image, x, y) => Array.from(image.rgba.subarray((y * image.width + x) * 4, (y * image.width + x) * 4 + 4));
const RED = [255, 0, 0, 255];
const BLUE = [0, 0, 255, 255];
const wide_png = () => new File([two_colour_png(1000, 400)], "wide.png", { type: "image/png" });
const GIF = Buffer.from("GIF89a\x01\x00\x01\x00\x00\x00\x00;", "latin1");

describe("resize_image", () => {
  it("stretches a 1000 × 400 PNG to a 250 × 250 PNG, nothing cropped", async () => {
    const blob = await resize_image(wide_png(), 250, 250, png_images());
    expect(blob.type).toBe("image/png");
    const image = decode_png(new Uint8Array(await blob.arrayBuffer()));
    expect([image.width, image.height]).toEqual([250, 250]);
    for (const y of [0, 249]) {
      expect(pixel(image, 0, y)).toEqual(RED);
      expect(pixel(image, 124, y)).toEqual(RED);
      expect(pixel(image, 125, y)).toEqual(BLUE);
      expect(pixel(image, 249, y)).toEqual(BLUE);
    }
  });

  it("rejects when the canvas gives no image, and with the load failure for a file that is no image", async () => {
    await expect(resize_image(wide_png(), 250, 250, png_images({ context_available: false }))).rejects.toThrow(
      "Failed to create blob.",
    );
    await expect(resize_image(new File(["text"], "a.png"), 250, 250, png_images())).rejects.toThrow("not a PNG");
  });
});

describe("upload_profile_image", () => {
  let replies;
  const sent = () => api_client.defaults.adapter.sent;
  const choose = (file) => ({ target: { files: file ? [file] : [], value: "C:\\fakepath\\x" } });

  beforeEach(() => {
    replies = [];
    api_client.defaults.adapter = fake_adapter(async () => replies.shift() ?? { status: 200, data: {} });
    vi.spyOn(console, "log").mockImplementation(() => {});
  });
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ["a banner goes unchanged", "banner", () => wide_png(), (bytes) => expect(bytes).toEqual(new Uint8Array(two_colour_png(1000, 400)))],
    ["a GIF avatar goes unchanged", "avatar", () => new File([GIF], "a.gif", { type: "image/gif" }), (bytes) => expect(Buffer.from(bytes)).toEqual(GIF)],
    ["any other avatar goes as 250 × 250 PNG", "avatar", () => wide_png(), (bytes) => {
      const image = decode_png(bytes);
      expect([image.width, image.height]).toEqual([250, 250]);
    }],
  ])("%s", async (_, kind, make_file, check) => {
    const statuses = [];
    const event = choose(make_file());
    await upload_profile_image(event, kind, { on_status: (s) => statuses.push(s), images: png_images() });
    expect(sent()).toHaveLength(1);
    expect(sent()[0].method).toBe("post");
    expect(sent()[0].url).toMatch(new RegExp(`/media/a/upload/${kind}$`));
    expect(sent()[0].headers["Content-Type"]).toMatch(/^multipart\/form-data/);
    const form = sent()[0].data;
    expect([...form.keys()]).toEqual(["upload"]);
    check(new Uint8Array(await form.get("upload").arrayBuffer()));
    expect(statuses).toEqual([`${kind === "avatar" ? "Аватар" : "Баннер"} будет обновлен в скором времени`]);
    expect(event.target.value).toBe("");
  });

  it("a failed upload reports the error; no file or an unreadable avatar sends nothing", async () => {
    replies = [{ status: 415, data: {} }];
    const statuses = [];
    await upload_profile_image(choose(wide_png()), "banner", { on_status: (s) => statuses.push(s) });
    expect(statuses).toEqual(["Произошла ошибка"]);

    await upload_profile_image(choose(null), "avatar", { on_status: (s) => statuses.push(s) });
    await upload_profile_image(choose(new File(["x"], "x.png", { type: "image/png" })), "avatar", {
      on_status: (s) => statuses.push(s),
      images: png_images(),
    });
    expect(sent()).toHaveLength(1);
    expect(statuses).toEqual(["Произошла ошибка"]);
  });
});
