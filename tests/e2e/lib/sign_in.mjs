// The sign-in form as a user meets it: it grows in 1.5 s after the page shows and takes input
// once that has finished, however long a busy machine makes it take.
import { By } from "selenium-webdriver";

export const formShown = (app) =>
  app.waitFor(
    () =>
      app.evaluate(`const form = document.querySelector(".auth_container_2");
        return !!form && form.getAnimations().every((a) => a.playState === "finished");`),
    { what: "the sign-in form", timeout: 30000 },
  );

/** Fills in the password form and presses "Продолжить"; what follows is the caller's to wait for. */
export async function submitPasswordForm(app, username, password) {
  await app.waitFor(
    () => app.evaluate(`return !!document.querySelector('.auth_container[data-auth-mode="passwd"]')`),
    { what: "the password form", timeout: 30000 },
  );
  await formShown(app);
  for (const [placeholder, text] of [
    ["Имя пользователя", username],
    ["Пароль", password],
  ]) {
    // A re-render of the form between finding the field and typing (a busy machine stretches
    // that moment) makes WebDriver refuse the field: typing is made again until the field holds it.
    await app.waitFor(
      async () => {
        const input = await app.driver.findElement(By.css(`input[placeholder="${placeholder}"]`));
        await input.clear();
        await input.sendKeys(text);
        return (await input.getAttribute("value")) === text;
      },
      { what: `the field ${placeholder} holding what was typed`, timeout: 30000 },
    );
  }
  const pressed = await app.evaluate(
    `const button = [...document.querySelectorAll(".auth-button")].find((b) => b.textContent.trim() === "Продолжить");
     if (button) button.click();
     return !!button;`,
  );
  if (!pressed) throw new Error("no button Продолжить");
}
