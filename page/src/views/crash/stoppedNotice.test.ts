import { afterEach, describe, expect, it, vi } from "vitest";
import { notify } from "../notify";
import { showStoppedNotice, STOPPED_TITLE } from "./stoppedNotice";

vi.mock("../notify", () => ({ notify: vi.fn() }));

afterEach(() => {
  vi.clearAllMocks();
  window.history.replaceState(null, "", "/");
});

describe("showStoppedNotice", () => {
  it.each([
    ["?stopped=crashed", /crashed/, "/"],
    ["?a=1&stopped=memory#x", /more memory/, "/?a=1#x"],
    ["?stopped=__proto__", /no reason/, "/"],
  ])("for %s says why and leaves %s in the address", (query, description, left) => {
    window.history.replaceState(null, "", `/${query}`);
    showStoppedNotice();
    expect(notify).toHaveBeenCalledWith(
      expect.objectContaining({ title: STOPPED_TITLE, description: expect.stringMatching(description) }),
    );
    expect(`${location.pathname}${location.search}${location.hash}`).toBe(left);
  });

  it("says nothing on an ordinary start", () => {
    window.history.replaceState(null, "", "/?a=1");
    showStoppedNotice();
    expect(notify).not.toHaveBeenCalled();
    expect(location.search).toBe("?a=1");
  });
});
