procedure FooterBand1BeforePrint;
begin
  LabelPagina.Caption := 'Folha ' + IntToStr(Report.Page) + '/' + IntToStr(Report.PageCount);
end;
