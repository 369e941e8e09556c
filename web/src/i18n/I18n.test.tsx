import { act, render, screen } from '@testing-library/react';
import { I18nProvider, useCatalogReady, useI18n } from './I18n';

function Probe() {
  const { language, t } = useI18n();
  return (
    <p>
      {language}:{t('common.cancel')}
    </p>
  );
}

function ReadyProbe({ code }: { code: string }) {
  return <p>{useCatalogReady(code) ? `ready ${code}` : `waiting ${code}`}</p>;
}

describe('I18n provider', () => {
  it('answers English outside any provider', () => {
    render(<Probe />);
    expect(screen.getByText('en:Cancel')).toBeTruthy();
  });

  it('hands out one context value per language', () => {
    const seen: unknown[] = [];
    function Collector() {
      seen.push(useI18n());
      return null;
    }
    const { rerender } = render(
      <I18nProvider language="en">
        <Collector />
      </I18nProvider>,
    );
    rerender(
      <I18nProvider language="en">
        <Collector />
      </I18nProvider>,
    );
    rerender(
      <I18nProvider language="es">
        <Collector />
      </I18nProvider>,
    );
    expect(seen[0]).toBe(seen[1]);
    expect(seen[2]).not.toBe(seen[1]);
  });

  it('reports a catalog ready once it has loaded, and English at once', async () => {
    const { rerender } = render(<ReadyProbe code="en" />);
    expect(screen.getByText('ready en')).toBeTruthy();
    rerender(<ReadyProbe code="fr" />);
    expect(screen.getByText('waiting fr')).toBeTruthy();
    expect(await screen.findByText('ready fr')).toBeTruthy();
  });

  it('stays false for a language whose catalog cannot load', async () => {
    render(<ReadyProbe code="de" />);
    await act(async () => {});
    expect(screen.getByText('waiting de')).toBeTruthy();
  });
});
