procedure SummaryBand1BeforePrint;
begin
  LabelResumo.Caption := 'Comissão total: R$ ' + FormatFloat('#,##0.00', VarTotal.Value);
end;
