"""A data frame read and written by pandas in the formats the tests exchange with it: CSV with
a decimal point and commas ("comma"), CSV in a Hungarian spreadsheet's dialect with semicolons
and decimal commas ("hungarian"), and Stata ("stata"). Imported by the tests' pandas scripts,
which PythonScript runs with this folder on the module path."""
import pandas as pd


def read(kind, path):
    if kind == 'comma':
        return pd.read_csv(path, float_precision='round_trip')
    if kind == 'hungarian':
        return pd.read_csv(path, sep=';', decimal=',', float_precision='round_trip')
    return pd.read_stata(path)


def write(frame, kind, path, **stata_options):
    if kind == 'comma':
        frame.to_csv(path, index=False)
    elif kind == 'hungarian':
        frame.to_csv(path, index=False, sep=';', decimal=',')
    else:
        frame.to_stata(path, version=118, write_index=False, **stata_options)
